// Platform replies whose members have the wrong JSON type, end to end: each ends the command
// with one clear error line and status 1, and nothing is staged or shown as if it were valid.
#include <gtest/gtest.h>

#include <fstream>

#include "support/platform_fixture.h"

namespace ds::test {
namespace {

using util::Json;

const char* kDsName = "norvane_phy_public_demo";

struct MalformedReply {
    std::string name;
    std::string route;
    std::string data;  // the reply's `data`, in an envelope with code 0
    std::vector<std::string> args;
    bool in_workspace;
    std::string message;  // the failure text
};
void PrintTo(const MalformedReply& row, std::ostream* os) { *os << row.name; }

const MalformedReply kReplies[] = {
    // Read as "no version yet", the change would be staged for a version that does not exist.
    {"LastVersionAsList",
     "/version/lastVersion",
     "[]",
     {"update", "-df", "ds.json"},
     true,
     "云端返回数据格式错误：/version/lastVersion 的 data 应为对象，实际为：[]"},
    {"LastVersionNameAsNumber",
     "/version/lastVersion",
     R"({"version": 2})",
     {"update", "-df", "ds.json"},
     true,
     "云端返回数据格式错误：/version/lastVersion 的 data.version 应为文本，实际为：2"},
    // Read as an empty list, the dataset would be shown as having no versions.
    {"VersionListAsObject",
     "/version/getVersionList",
     R"({"v": 1})",
     {"version", "-n", kDsName},
     false,
     "云端返回数据格式错误：/version/getVersionList 的 data 应为列表，实际为：{\"v\": 1}"},
    {"SearchRowNotObject",
     "/searchByConditionForClient",
     R"({"resultData": [1], "totalSize": 1})",
     {"search", "--ds-attr", std::string("dsName:") + kDsName},
     false,
     "云端返回数据格式错误：/searchByConditionForClient 的 data.resultData[0] 应为对象，实际为：1"},
    {"SearchTotalAsWord",
     "/searchByConditionForClient",
     R"({"resultData": [], "totalSize": "many"})",
     {"search", "--ds-attr", std::string("dsName:") + kDsName},
     false,
     "云端返回数据格式错误：/searchByConditionForClient 的 data.totalSize 应为整数，实际为：\"many\""},
};

class MalformedReplyE2E : public ::testing::TestWithParam<MalformedReply> {
protected:
    PlatformFixture platform;
    fs::path workspace = platform.work_dir() / kDsName;

    void SetUp() override {
        Json row = platform.query("SELECT info FROM datasets WHERE ds_name = ?1", Json::array({kDsName}))[0];
        fs::create_directories(workspace / ".ds_cache/changes");
        std::ofstream(workspace / ".ds_cache/ds_info") << util::dump_json(Json::parse(row["info"].get<std::string>()));
        std::ofstream(workspace / "ds.json") << R"({"type": ["audio"], "audio": {"acoustic": {"sample_rate": 16000}}})";
    }
};

TEST_P(MalformedReplyE2E, EndsWithOneClearErrorLine) {
    const MalformedReply& row = GetParam();
    platform.inject_fault({{"route", row.route},
                           {"count", 20},
                           {"status", 200},
                           {"body", R"({"code": 0, "msg": "", "data": )" + row.data + "}"}});
    RunResult r = platform.run_ds(row.args, {}, row.in_workspace ? workspace : fs::path());
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("命令执行失败,错误：[" + row.message + "]"), std::string::npos) << r.out;
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_EQ(r.out.find("没有任何版本"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("最多展示前"), std::string::npos) << r.out;
    // Nothing staged anywhere.
    std::size_t staged = 0;
    for (auto it = fs::recursive_directory_iterator(workspace / ".ds_cache/changes");
         it != fs::recursive_directory_iterator(); ++it)
        ++staged;
    EXPECT_EQ(staged, 0u);
}

INSTANTIATE_TEST_SUITE_P(Rows, MalformedReplyE2E, ::testing::ValuesIn(kReplies),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace ds::test
