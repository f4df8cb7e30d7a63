// version, release, info and clear against ds-platform.
#include <gtest/gtest.h>

#include <fstream>

#include "e2e/workspace_seed.h"

namespace ds::test {
namespace {

// Each test runs the client as a child process, then checks its exit status and printed text, the
// requests the platform logged, or the directories left in a cloned workspace. GoogleTest builds a
// new fixture object per test, so every test starts from a freshly seeded platform and no release
// leaks into another test. Within a test the steps share that platform and its growing request
// log, so their order matters.
size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    // Resuming one character after each hit also counts overlapping matches: "aa" is found twice
    // in "aaa".
    for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
    return n;
}

class WorkspaceVersions : public ::testing::Test {
protected:
    PlatformFixture platform{workspace_seed()};
};

TEST_F(WorkspaceVersions, VersionListsTenNewestAndTheLatestFormalOne) {
    RunResult r = platform.run_ds({"version", "-n", "norvane_phy_ws12"});
    ASSERT_EQ(r.status, 0) << r.out;
    // Versions must be ordered by number: compared as text, v1.2.9 would beat v1.2.10.
    EXPECT_NE(r.out.find("最新版本号:v1.2.10\n最新正式版本号:v1.2.10\n+"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("| 版本号   | 提交人 "), std::string::npos) << r.out;
    // Of the twelve seeded versions the ten newest are v1.2.1 to v1.2.10, so v1.1.0 is the first
    // one cut off. The leading "| " keeps the two summary lines above the table out of the count.
    EXPECT_EQ(count_of(r.out, "| v1.2."), 10u);
    EXPECT_EQ(count_of(r.out, "v1.1.0"), 0u);
    EXPECT_EQ(count_of(r.out, "release v1.2.10 "), 1u);
    // Counted before the next run, because the log covers the whole life of the platform.
    EXPECT_EQ(platform.requests_to("detail_code=phy_version_list").size(), 1u);

    r = platform.run_ds({"version", "-n", "norvane_phy_wsnew"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("最新版本号:TEMP_VERSION\n最新正式版本号:无正式版本\n"), std::string::npos) << r.out;
}

TEST_F(WorkspaceVersions, ReleaseChecksTheNameBeforeAsking) {
    // The newest version is v1.2.10. v1.2.3 is lower by number though higher as text, v1.2.1000 is
    // higher but has four digits, and repeating v1.2.10 gets its own message rather than the one
    // about increasing.
    const std::pair<const char*, const char*> refused[] = {
        {"v1.2.3", "版本号必须递增，请核对版本号。当前云端最新版本号为：v1.2.10"},
        {"v1.2.1000", "每一个小版本最多支持3位数"},
        {"1.2.3", "版本号[1.2.3],不符合规范。例: v1.20.111"},
        {"v1.2", "版本号[v1.2],不符合规范。例: v1.20.111"},
        {"v1.2.10", "版本已存在,请核对版本号."},
    };
    for (const auto& [version, message] : refused) {
        RunResult r = platform.run_ds({"release", "-n", "norvane_phy_ws12", "-m", "c", "-v", version});
        EXPECT_EQ(r.status, 1) << version;
        EXPECT_NE(r.out.find(std::string("命令执行失败,错误：[") + message + "]"), std::string::npos) << r.out;
    }
    // Must stay ahead of the successful release below, which logs a request to this path.
    EXPECT_TRUE(platform.requests_to("/version/release").empty());

    // Without a name the recommended one is released unchecked.
    RunResult r = platform.run_ds({"release", "-n", "norvane_phy_wsa", "-m", "第一次"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("已经申请发布，请在页面关注发布状态"), std::string::npos);
    auto sent = platform.requests_to("/version/release");
    ASSERT_EQ(sent.size(), 1u);
    // The recommended name raises the last number of the newest formal version, v1.2.0, to v1.2.1;
    // the TEMP_VERSION above it is passed over.
    EXPECT_EQ(sent[0]["json"], (util::Json{{"dsId", "9100001"}, {"version", "v1.2.1"}, {"comment", "第一次"}}));
}

TEST_F(WorkspaceVersions, InfoOfAnUnreleasedDataset) {
    RunResult r = platform.run_ds({"info", "-n", "norvane_phy_wsnew"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string storage = (platform.storage_root() / "norvane_phy_wsnew").string();
    // Comparing the whole text also fixes key order and indentation. With no formal version,
    // latest_version falls back to TEMP_VERSION and sample_path is empty.
    EXPECT_EQ(without_log_lines(r.out),
              "{\n"
              "  \"ds_name\": \"norvane_phy_wsnew\",\n"
              "  \"ds_id\": \"9100003\",\n"
              "  \"creator\": \"张三\",\n"
              "  \"group\": \"speech\",\n"
              "  \"latest_version\": \"TEMP_VERSION\",\n"
              "  \"file_path\": \"" +
                  storage +
                  "/raws\",\n"
                  "  \"extra_path\": \"" +
                  storage +
                  "/extras\",\n"
                  "  \"sample_path\": \"\",\n"
                  "  \"create_time\": \"2024-05-01 09:00:00\",\n"
                  "  \"sample_total_duration\": 0\n"
                  "}\n");

    r = platform.run_ds({"info", "-id", "9100001"});
    ASSERT_EQ(r.status, 0) << r.out;
    util::Json info = util::Json::parse(without_log_lines(r.out));
    // This dataset has a TEMP_VERSION on top too, but a formal version wins once one exists, and
    // sample_path follows it.
    EXPECT_EQ(info["latest_version"], "v1.2.0");
    EXPECT_EQ(info["sample_path"], (platform.storage_root() / "norvane_phy_wsa/sample_files/v1.2.0").string());
}

TEST_F(WorkspaceVersions, StagingFollowsTheLastReleaseAndClearEmptiesIt) {
    ASSERT_EQ(platform.run_ds({"clone", "norvane_phy_wsnew"}).status, 0);
    fs::path ws = platform.work_dir() / "norvane_phy_wsnew";
    fs::path changes = ws / ".ds_cache/changes";
    EXPECT_TRUE(fs::is_directory(changes / "TEMP_VERSION"));  // made at clone, never staged into

    // Before the first release the staging directory is NON_VERSION; clear of a missing one succeeds.
    RunResult r = platform.run_ds({"clear"}, {}, ws);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(fs::exists(changes / "NON_VERSION"));
    fs::create_directories(changes / "NON_VERSION");
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before clear runs.
    std::ofstream(changes / "NON_VERSION/raw-data.jsonl-logic|00000000") << "{}\n";
    ASSERT_EQ(platform.run_ds({"clear"}, {}, ws).status, 0);
    EXPECT_FALSE(fs::exists(changes / "NON_VERSION"));
    EXPECT_TRUE(fs::is_directory(changes / "TEMP_VERSION"));
    EXPECT_EQ(platform.requests_to("detail_code=phy_version_push").size(), 2u);

    // After the first release the version's name is the staging directory.
    ASSERT_EQ(platform.run_ds({"release", "-m", "first", "-v", "v1.0.0"}, {}, ws).status, 0);
    // Recreated to show that clear now leaves it alone and removes only the directory of the last
    // release.
    fs::create_directories(changes / "NON_VERSION");
    fs::create_directories(changes / "v1.0.0/scp");
    // Started below the workspace root, so clear has to find the workspace from a subdirectory.
    ASSERT_EQ(platform.run_ds({"clear"}, {}, ws / ".ds_cache").status, 0);
    EXPECT_FALSE(fs::exists(changes / "v1.0.0"));
    EXPECT_TRUE(fs::is_directory(changes / "NON_VERSION"));
}

}  // namespace
}  // namespace ds::test
