/*
 * Runs the command rules over a table of dataset types, commands, arguments and dataset
 * attributes, and compares the exact message the user gets. The failure helper turns a thrown
 * error into its text, so a case that passes gives an empty one. A second test calls the attribute
 * rule directly, without type or arguments.
 */
#include "service/cmd_check.h"

#include <gtest/gtest.h>

#include "core/ds_error.h"
#include "support/user_error.h"

namespace ds::service {
namespace {

using util::Json;

std::string failure(const std::string& type, const std::string& cmd, const Json& args, const Json& ds_info = Json()) {
    return test::user_error([&] { cmd_check(type, cmd, args, ds_info); });
}

TEST(CmdCheck, EveryRuleAndItsMessage) {
    const Json cli = {{"uploadMethod", "cli_upload"}};
    const Json manual = {{"uploadMethod", "manual_copy"}};
    struct Case {
        const char* type;
        const char* cmd;
        // Null, empty text, false and an empty array all count as not given: a phy create passes
        // with an empty task, and an add with only such values is told to pass at least one.
        Json args;
        // For add, update and rm a manual_copy dataset is refused, and so is one with members but
        // no uploadMethod. An empty object passes.
        Json ds_info;
        const char* message;  // "" passes
    };
    // For logic, update and rm are refused as commands before their arguments matter. In add,
    // extra_file is open to both types, while paths belongs to logic and dataset_file to phy.
    const Case cases[] = {
        {"phy", "create", {{"dataset_file", nullptr}}, nullptr, "当前数据集是物理数据集,参数dataset_file为必填"},
        {"phy", "create", {{"dataset_file", "d.json"}, {"task", "asr"}}, nullptr, "参数task为逻辑数据集专用"},
        {"phy", "create", {{"dataset_file", "d.json"}, {"env", "prod"}}, nullptr, "参数env为逻辑数据集专用"},
        {"phy", "create", {{"dataset_file", "d.json"}, {"task", ""}}, nullptr, ""},
        {"logic",
         "create",
         {{"task", "asr"}, {"env", "dev"}, {"sample_file", "s.jsonl"}},
         nullptr,
         "参数sample_file为物理数据集专用"},
        {"logic", "create", {{"task", "asr"}}, nullptr, "当前数据集是逻辑数据集,参数env为必填"},
        {"logic", "create", {{"task", "asr"}, {"env", "dev"}}, nullptr, ""},
        {"logic", "update", {{"sample_file", "s.jsonl"}}, cli, "逻辑数据集不支持update命令"},
        {"logic", "rm", Json::object(), cli, "逻辑数据集不支持rm命令"},
        {"phy",
         "add",
         {{"dataset_file", nullptr}, {"sample_file", ""}, {"extra_file", false}},
         cli,
         "参数[dataset_file,sample_file,extra_file]至少传一个"},
        {"phy", "add", {{"extra_file", "e.jsonl"}}, cli, ""},
        {"phy", "add", {{"extra_file", "e.jsonl"}, {"paths", Json::array({"a"})}}, cli, "参数paths为逻辑数据集专用"},
        {"phy", "add", {{"extra_file", "e.jsonl"}, {"paths", Json::array()}}, cli, ""},
        {"logic", "add", {{"paths", Json::array({"a"})}, {"extra_file", "e.jsonl"}}, cli, ""},
        {"logic", "add", {{"target_dir", "x"}}, cli, "当前数据集是逻辑数据集,参数paths为必填"},
        {"logic",
         "add",
         {{"paths", Json::array({"a"})}, {"dataset_file", "d"}},
         cli,
         "参数dataset_file为物理数据集专用"},
        {"phy", "update", {{"sample_file", "s"}}, Json::object(), ""},
        {"phy", "rm", Json::object(), cli, "参数[dataset_file,sample_file]至少传一个"},
        {"phy", "add", {{"sample_file", "s"}}, manual, "执行失败,该命令只允许数据集的[上传方式]为['命令行上传']的执行"},
        {"phy",
         "update",
         {{"sample_file", "s"}},
         Json{{"dsId", "1"}},
         "执行失败,该命令只允许数据集的[上传方式]为['命令行上传']的执行"},
        {"phy", "push", Json::object(), manual, ""},
        {"logic", "clone", Json::object(), manual, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure(c.type, c.cmd, c.args, c.ds_info), c.message)
            << c.type << " " << c.cmd << " " << c.args.dump();
}

TEST(CmdCheck, AttributeRulesAlone) {
    // create is not tied to an upload method, so attributes without uploadMethod pass here, though
    // the table shows update refusing such an object.
    EXPECT_NO_THROW(cmd_check_by_ds_info("create", Json{{"annotation", Json::object()}}));
    EXPECT_NO_THROW(cmd_check_by_ds_info("rm", Json{{"uploadMethod", "cli_upload"}}));
    EXPECT_THROW(cmd_check_by_ds_info("rm", Json{{"uploadMethod", "manual_copy"}}), DsError);
}

}  // namespace
}  // namespace ds::service
