/*
 * Checks a command's options and its dataset's attributes against one static table before the
 * command runs. The option checks go from the general to the particular and stop at the first
 * failure by throwing DsError; the attribute rules follow only when a dataset record is given. A
 * command without a table entry passes unchecked.
 */
#include "service/cmd_check.h"

#include "core/ds_error.h"
#include "core/site_config.h"
#include "util/py_repr.h"

namespace ds::service {
namespace {

// Built on first use, like the table that holds it: nothing of it costs at start.
const CmdAttributeRule& cli_upload_only() {
    static const CmdAttributeRule rule{"uploadMethod", "上传方式", {{"cli_upload", "命令行上传"}}};
    return rule;
}

// Booleans, numbers and texts are judged by value first, which leaves lists and objects for the
// last line. The text "0" counts as supplied while the number 0 does not, and [] does not while
// [0] does.
bool supplied(const util::Json& args, const std::string& name) {
    if (!args.is_object()) return false;
    auto it = args.find(name);
    if (it == args.end() || it->is_null()) return false;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number()) return it->get<double>() != 0.0;
    if (it->is_string()) return !it->get<std::string>().empty();
    return !it->empty();
}

// A type without a display label is shown under its own name.
std::string type_display(const std::string& ds_type) {
    auto it = SiteConfig::DS_TYPE_MAP().find(ds_type);
    return it == SiteConfig::DS_TYPE_MAP().end() ? ds_type : it->second;
}

// Options of the other type's entry that were supplied are refused.
void refuse_foreign_params(const CmdInfo& info, const std::string& other_type, const util::Json& args,
                           const std::string& suffix) {
    // A command with no entry for the other type has no foreign options to refuse.
    auto other = info.types.find(other_type);
    if (other == info.types.end()) return;
    for (const auto& name : other->second.params)
        if (supplied(args, name)) throw DsError("参数" + name + suffix);
}

}  // namespace

// Each type's braces hold params, required and anyone_required in that order; the list after the
// types holds the attribute rules. A type left out is unsupported, so "update" and "rm" refuse
// "logic".
const std::map<std::string, CmdInfo>& CMD_INFOS() {
    static const std::map<std::string, CmdInfo> table{
        {"create",
         {{{"logic", {{"task", "env"}, {"task", "env"}, {}}},
           {"phy", {{"dataset_file", "sample_file"}, {"dataset_file"}, {}}}},
          {}}},
        {"add",
         {{{"logic", {{"paths", "target_dir"}, {"paths"}, {}}},
           {"phy", {{"dataset_file", "sample_file"}, {}, {"dataset_file", "sample_file", "extra_file"}}}},
          {cli_upload_only()}}},
        {"update",
         {{{"phy", {{"dataset_file", "sample_file"}, {}, {"dataset_file", "sample_file"}}}}, {cli_upload_only()}}},
        {"rm",
         {{{"phy", {{"dataset_file", "sample_file"}, {}, {"dataset_file", "sample_file"}}}}, {cli_upload_only()}}},
    };
    return table;
}

void cmd_check(const std::string& ds_type, const std::string& cmd, const util::Json& args, const util::Json& ds_info) {
    auto entry = CMD_INFOS().find(cmd);
    if (entry == CMD_INFOS().end()) return;
    const CmdInfo& info = entry->second;
    auto rule = info.types.find(ds_type);
    if (rule == info.types.end()) throw DsError(type_display(ds_type) + "不支持" + cmd + "命令");

    // Foreign options are refused before missing ones are looked for. "create" on "logic" with
    // dataset_file but no task therefore reports dataset_file, the likelier mistake.
    if (ds_type == "logic") refuse_foreign_params(info, "phy", args, "为物理数据集专用");
    if (ds_type == "phy") refuse_foreign_params(info, "logic", args, "为逻辑数据集专用");

    for (const auto& name : rule->second.required)
        if (!supplied(args, name)) throw DsError("当前数据集是" + type_display(ds_type) + ",参数" + name + "为必填");

    const auto& any = rule->second.anyone_required;
    if (!any.empty()) {
        bool one = false;
        for (const auto& name : any) one = one || supplied(args, name);
        if (!one) {
            std::string names;
            // The separator is added only once names has text, giving "dataset_file,sample_file".
            for (const auto& name : any) names += (names.empty() ? "" : ",") + name;
            throw DsError("参数[" + names + "]至少传一个");
        }
    }

    // The guard matters: an empty record passed on would fail every attribute rule.
    if (ds_info.is_object() && !ds_info.empty()) cmd_check_by_ds_info(cmd, ds_info);
}

void cmd_check_by_ds_info(const std::string& cmd, const util::Json& ds_info) {
    auto entry = CMD_INFOS().find(cmd);
    if (entry == CMD_INFOS().end()) return;
    for (const auto& rule : entry->second.ds) {
        // A missing attribute becomes null, which equals no allowed text, so it is refused. The
        // contains test must come first because a const record cannot be indexed by an absent key.
        util::Json value =
            ds_info.is_object() && ds_info.contains(rule.attribute) ? ds_info[rule.attribute] : util::Json();
        // The loop runs on after a match so that labels is complete for the message.
        bool allowed = false;
        util::Json labels = util::Json::array();
        for (const auto& [allowed_value, label] : rule.allowed) {
            allowed = allowed || value == allowed_value;
            labels.push_back(label);
        }
        if (!allowed)
            throw DsError("执行失败,该命令只允许数据集的[" + rule.display_name + "]为" + util::py_repr(labels) +
                          "的执行");
    }
}

}  // namespace ds::service
