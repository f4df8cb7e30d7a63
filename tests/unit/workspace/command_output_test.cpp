/*
 * Checks what the version and info commands show and how sample files get local paths. The listing
 * and info cases pass hand-built JSON to functions that return text or an object, so they need no
 * server. Path rewriting is tested first on single lines and then on real files in a temporary
 * directory, where a symbolic link decides whether the file may be written. User-facing text is
 * compared literally, so a change of wording must be made here too.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/text_files.h"

#include "util/grid_table.h"
#include "workspace/info_command.h"
#include "workspace/sample_path_rewrite.h"
#include "workspace/version_command.h"

namespace ds::workspace {
namespace {

using util::Json;

// Entries keep the order of the names given; the tests pass the newest first.
Json versions_named(const std::vector<std::string>& names) {
    Json list = Json::array();
    for (const auto& name : names)
        list.push_back({{"version", name}, {"creator", "alice"}, {"createTime", "2024-01-01"}, {"comment", "c"}});
    return list;
}

std::string first_lines(const std::string& text, int count) {
    size_t pos = 0;
    // The text needs at least count line ends: after a failed find, npos + 1 wraps to 0 and the
    // search starts over.
    for (int i = 0; i < count; ++i) pos = text.find('\n', pos) + 1;
    return text.substr(0, pos);
}

TEST(VersionListing, LatestAndFormalLines) {
    struct Case {
        std::vector<std::string> names;
        const char* head;
    };
    std::vector<std::string> twelve;
    for (int i = 12; i >= 1; --i) twelve.push_back("v1.0." + std::to_string(i));
    std::vector<std::string> ten_temp(10, "TEMP_VERSION");
    ten_temp.push_back("v1.0.0");  // the eleventh entry is not examined
    const Case cases[] = {
        {{"TEMP_VERSION", "v1.2.0", "v1.1.0"}, "最新版本号:TEMP_VERSION\n最新正式版本号:v1.2.0\n"},
        {{"TEMP_VERSION"}, "最新版本号:TEMP_VERSION\n最新正式版本号:无正式版本\n"},
        {ten_temp, "最新版本号:TEMP_VERSION\n最新正式版本号:无正式版本\n"},
        {twelve, "最新版本号:v1.0.12\n最新正式版本号:v1.0.12\n"},
        {{}, "没有任何版本\n最新版本号:\n最新正式版本号:无正式版本\n"},
    };
    for (const auto& c : cases) {
        std::string text = version_listing(versions_named(c.names));
        // An empty list prints one extra line before the two usual ones, so three are compared.
        EXPECT_EQ(first_lines(text, c.names.empty() ? 3 : 2), c.head);
    }
    std::string text = version_listing(versions_named(twelve));
    // Twelve versions run from v1.0.12 down to v1.0.1, so the tenth row is v1.0.3. The blank after
    // each number keeps "v1.0.1 " from matching v1.0.10, v1.0.11 or v1.0.12.
    EXPECT_NE(text.find("v1.0.3 "), std::string::npos);
    EXPECT_EQ(text.find("v1.0.2 "), std::string::npos);  // only the 10 newest rows
    EXPECT_EQ(text.find("v1.0.1 "), std::string::npos);
}

TEST(VersionListing, CommentsAreWrappedIntoTheTable) {
    std::string comment(60, 'x');
    Json list = Json::array({{{"version", "v1.0.0"}, {"creator", "bob"}, {"createTime", "t"}, {"comment", comment}}});
    // The 60 characters wrap at 50 into lines of 50 and 10 within one cell. Building the table
    // with grid_table leaves its drawing out of this check.
    std::string expected =
        "最新版本号:v1.0.0\n最新正式版本号:v1.0.0\n" +
        util::grid_table({"版本号", "提交人", "提交时间", "版本描述"},
                         {{"v1.0.0", "bob", "t", std::string(50, 'x') + "\n" + std::string(10, 'x')}});
    EXPECT_EQ(version_listing(list), expected);
}

TEST(InfoObject, MembersInOrderWithAndWithoutRelease) {
    Json ds = {{"dsName", "norvane_phy_a"}, {"dsId", "7"},       {"creator", "alice"},
               {"domain", "g001"},          {"createTime", "t"}, {"specialAttr", {{"sampleTotalDuration", 12.5}}}};
    Json paths = {{"dsPath", "/st/a"}, {"rawDataPath", "/st/a/raws"}, {"extraDataPath", "/st/a/extras"}};
    // Comparing the dumped text also fixes the member order, which a comparison of single members
    // would miss. The version is appended to the extra and sample paths.
    EXPECT_EQ(util::dump_json(info_object(ds, paths, "v1.2.0")),
              R"({"ds_name": "norvane_phy_a", "ds_id": "7", "creator": "alice", "group": "g001", )"
              R"("latest_version": "v1.2.0", "file_path": "/st/a/raws", "extra_path": "/st/a/extras/v1.2.0", )"
              R"("sample_path": "/st/a/sample_files/v1.2.0", "create_time": "t", "sample_total_duration": 12.5})");
    ds.erase("specialAttr");
    // Without a release the version falls back to TEMP_VERSION, the extra path gets no version
    // directory and the sample path is empty. The missing specialAttr gives a duration of 0.
    Json unreleased = info_object(ds, paths, std::nullopt);
    EXPECT_EQ(unreleased["latest_version"], "TEMP_VERSION");
    EXPECT_EQ(unreleased["extra_path"], "/st/a/extras");
    EXPECT_EQ(unreleased["sample_path"], "");
    EXPECT_EQ(unreleased["sample_total_duration"], 0);
}

TEST(SamplePathRewrite, PathsMoveBelowTheCurrentDirectory) {
    const std::string cwd = "/home/u/work";
    struct Case {
        std::string line, out;
    };
    // What precedes the dataset name is replaced by the current directory:
    // /st/d/norvane_phy_a/raws/a.wav becomes /home/u/work/norvane_phy_a/raws/a.wav. A path without
    // that name is kept, though its line is still written anew and gains a line end. Blank lines
    // pass through untouched.
    const Case cases[] = {
        {R"({"sample_id": "s1", "attribute": {"path": "/st/d/norvane_phy_a/raws/a.wav"}})"
         "\n",
         R"({"sample_id": "s1", "attribute": {"path": "/home/u/work/norvane_phy_a/raws/a.wav"}})"
         "\n"},
        {R"({"attribute":{"path":"/elsewhere/b.wav"},"text":"你好"})",  // normalised, non-ASCII kept
         R"({"attribute": {"path": "/elsewhere/b.wav"}, "text": "你好"})"
         "\n"},
        {"   \n", "   \n"},
        {"\n", "\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(rewrite_sample_line(c.line, "norvane_phy_a", cwd), c.out);
    // Only blank lines are exempt from parsing; other text that is not JSON raises an error.
    EXPECT_ANY_THROW(rewrite_sample_line("not json\n", "norvane_phy_a", cwd));
}

TEST(SamplePathRewrite, AFileReachedThroughALinkOutOfTheWorkspaceIsLeftAlone) {
    namespace fs = std::filesystem;
    using test::read_text;
    fs::path dir = fs::temp_directory_path() / ("ds_rewrite_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "storage/v1");
    fs::create_directories(dir / "demo/sample_files");
    const std::string line = R"({"attribute": {"path": "/st/demo/raws/a.wav"}})"
                             "\n";
    test::write_text(dir / "storage/v1/sample.jsonl", line);
    // The file's path lies below demo, but through this link it resolves to storage/v1, outside
    // the dataset directory.
    fs::create_directory_symlink(dir / "storage/v1", dir / "demo/sample_files/v1");
    fs::path file = dir / "demo/sample_files/v1/sample.jsonl";

    ::testing::internal::CaptureStdout();
    rewrite_sample_file((dir / "demo").string(), file.string(), "demo", "/w");
    std::string out = ::testing::internal::GetCapturedStdout();
    // Read through the storage path, to show that the link's target kept its content.
    EXPECT_EQ(read_text(dir / "storage/v1/sample.jsonl"), line);
    EXPECT_NE(out.find("写回文件 " + file.string() + " 失败: 该文件经链接指向数据集目录之外，未改动"),
              std::string::npos)
        << out;

    // The workspace's own file is rewritten.
    fs::remove(dir / "demo/sample_files/v1");
    // The removal took away the link and not its target, so the same file path now names a real
    // file inside demo.
    fs::create_directories(dir / "demo/sample_files/v1");
    test::write_text(file, line);
    rewrite_sample_file((dir / "demo").string(), file.string(), "demo", "/w");
    EXPECT_EQ(read_text(file), R"({"attribute": {"path": "/w/demo/raws/a.wav"}})"
                               "\n");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace ds::workspace
