// search against ds-platform: a page on the console, exports to files, sample-id files.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "e2e/workspace_seed.h"
#include "support/text_files.h"

namespace ds::test {
namespace {

// Runs the ds search command against a fixture platform seeded with thirty alternating samples,
// then checks the console text, the exported files and the conditions that reached the platform.
// The fixture is a member of the test class, so each test starts with an empty request log and its
// counts cover its own searches only. Arguments pass through a helper that puts the subcommand in
// front, and conditions are read back from the log as the client sent them. Line counts are counts
// of newline characters, so text without a final newline counts one short.
size_t count_lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// One released dataset of 30 samples: s00..s29, transcripts "你好 NN" (even) or "再见 NN" (odd).
util::Json search_seed() {
    util::Json seed = PlatformFixture::default_seed();
    util::Json ds = workspace_dataset("norvane_phy_srch", "9300001", "NON_PUBLIC", {"v1.0.0"});
    util::Json samples = util::Json::array();
    for (int i = 0; i < 30; ++i) {
        // Padding keeps the ids at two digits: i = 7 gives s07 with "再见 07", i = 8 gives s08 with
        // "你好 08". Each greeting therefore has 15 samples, which the totals below depend on.
        std::string n = (i < 10 ? "0" : "") + std::to_string(i);
        samples.push_back({{"sample_id", "s" + n},
                           {"path", "/secret/s" + n + ".wav"},
                           {"annotation", {{"transcription", {{"text", (i % 2 ? "再见 " : "你好 ") + n}}}}}});
    }
    // The key has to be the version the dataset was released with above, or the samples would
    // belong to no released version.
    ds["samples"] = {{"v1.0.0", samples}};
    seed["datasets"].push_back(ds);
    return seed;
}

class SearchE2E : public ::testing::Test {
protected:
    PlatformFixture platform{search_seed()};
    RunResult search(std::vector<std::string> args) {
        args.insert(args.begin(), "search");
        return platform.run_ds(args);
    }
    // The log keeps the body as text, so it is parsed again here. Without a logged search the
    // result is a null value, not an access to an empty list.
    util::Json last_condition() {
        auto sent = platform.requests_to("/searchByConditionForClient");
        return sent.empty() ? util::Json() : util::Json::parse(sent.back()["body"].get<std::string>());
    }
};

TEST_F(SearchE2E, APageOfTheReplyIsShownAsATable) {
    // The trailing star is not sent: it becomes match mode PREFIX on the bare text. "2,4" asks for
    // page 2 at 4 rows a page.
    RunResult r =
        search({"--ds-attr", "dsName:norvane_phy_srch", "--raw-ann", "transcription.text:你好*", "-p", "2,4"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(
        platform.requests_to("/searchByConditionForClient").back()["body"],
        R"({"ds": {"attribute": {"dsName": {"value": "norvane_phy_srch", "match_mode": "EXACT"}}, "annotation": {}}, )"
        R"("raw_data": {"sample_ids": "", "attribute": {}, )"
        R"("annotation": {"transcription.text": {"value": "\u4f60\u597d", "match_mode": "PREFIX"}}, "feature": {}}})");
    // The total counts every hit, the 15 even samples, not the 4 rows on this page.
    EXPECT_NE(r.out.find("最多展示前3000条。总数据量:15 当前页数:2 每页大小:4\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("| 数据集信息"), std::string::npos);
    // Rows 5..8 of the hits: s08, s10, s12, s14.
    for (const char* id : {"s08", "s10", "s12", "s14"}) EXPECT_NE(r.out.find(id), std::string::npos) << id;
    // s06 is row 4 and s16 is row 9, the neighbours just outside the page. Every seeded path
    // starts with /secret/, so the table must not show sample paths.
    for (const char* id : {"s06", "s16", "/secret/"}) EXPECT_EQ(r.out.find(id), std::string::npos) << id;

    // 15 hits at 4 a page fill pages of 4, 4, 4 and 3, so page 5 has no rows. That is still a
    // success, with status 0.
    RunResult beyond =
        search({"--ds-attr", "dsName:norvane_phy_srch", "--raw-ann", "transcription.text:你好*", "-p", "5,4"});
    ASSERT_EQ(beyond.status, 0);
    EXPECT_EQ(beyond.out.find("最多展示前"), std::string::npos) << "a page past the rows prints nothing";
    // Both values lack the colon, so the message shows which option was looked at first.
    RunResult bad = search({"--ds-attr", "language", "--raw-ann", "x"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.out.find("属性[language]格式错误"), std::string::npos) << "earlier options are checked first";
}

TEST_F(SearchE2E, ExportsAppendToFilesAndDirectoriesGetANewFile) {
    fs::path dir = platform.root() / "out";
    fs::create_directories(dir);
    fs::path ids = platform.root() / "ids.txt";
    // The temporary stream closes at the end of the statement, so the line is on disk before the
    // command opens the file.
    std::ofstream(ids) << "kept\n";
    // Stars on both sides select the 15 odd samples. The slash after the directory tells the
    // command to choose a file name itself.
    RunResult r = search({"--raw-ann", "transcription.text:*再见*", "--save-sample-id", ids.string(), "--save-sample",
                          dir.string() + "/", "--save-index", (platform.root() / "index.tsv").string()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("导出结束"), std::string::npos);
    std::string id_text = read_text(ids);
    // The line already there plus 15 exported ids.
    EXPECT_EQ(count_lines(id_text), 16u);
    EXPECT_EQ(id_text.rfind("kept\ns01\ns03\n", 0), 0u) << "an existing file is appended to";
    std::vector<fs::path> made;
    // The new file's name is not known beforehand, so the directory is listed and must hold
    // exactly one entry.
    for (const auto& e : fs::directory_iterator(dir)) made.push_back(e.path());
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].filename().string().rfind("export_", 0), 0u);
    EXPECT_EQ(made[0].extension(), ".csv");
    std::string samples = read_text(made[0]);
    // One line per sample, with no heading line.
    EXPECT_EQ(count_lines(samples), 15u);
    EXPECT_NE(samples.find("再见 01"), std::string::npos) << "non-ASCII kept";
    std::string index = read_text(platform.root() / "index.tsv");
    EXPECT_NE(index.find("}\t{"), std::string::npos);
    EXPECT_NE(index.find("norvane_phy_srch"), std::string::npos);

    // A target ending in a slash is reported whole, while for a file target the message names its
    // parent directory.
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"--save-sample", "/nowhere/dir/"}, "文件夹不存在：/nowhere/dir/"},
        {{"--save-sample", "/nowhere/f.txt"}, "文件夹不存在：/nowhere"},
        {{"--by-sample-id", "/nowhere/ids.txt"}, "文件/文件夹不存在，请校验路径是否正确：/nowhere/ids.txt"},
    };
    for (const auto& [args, message] : refused) {
        RunResult f = search(args);
        EXPECT_EQ(f.status, 1);
        EXPECT_NE(f.out.find(message), std::string::npos) << f.out;
    }
}

TEST_F(SearchE2E, SampleIdFilesAreCutForDisplayAndGroupedForExport) {
    fs::path many = platform.root() / "many.txt";
    {
        // The inner scope closes the stream, so all 20000 lines are written before the command
        // reads them.
        std::ofstream out(many);
        // Only two ids exist on the platform: s05 at index 5, inside the first 10000, and s29 at
        // index 15000, inside the second. The x ids match nothing.
        for (int i = 0; i < 20000; ++i) out << (i == 5 ? "s05" : i == 15000 ? "s29" : "x" + std::to_string(i)) << "\n";
    }
    RunResult display = search({"--by-sample-id", many.string()});
    ASSERT_EQ(display.status, 0) << display.out;
    EXPECT_NE(display.out.find("样本id数量超过10000，只能对前10000个样本id搜索。"), std::string::npos);
    EXPECT_NE(display.out.find("总数据量:1 "), std::string::npos) << "s29 lies beyond the first 10000 ids";
    // Ids are joined by newlines with none at the end, so 10000 ids hold 9999 of them; the added
    // one makes the count equal the number of ids.
    std::string sent_ids = last_condition()["raw_data"]["sample_ids"];
    EXPECT_EQ(count_lines(sent_ids + "\n"), 10000u);

    fs::path out = platform.root() / "found.txt";
    RunResult exported = search({"--by-sample-id", many.string(), "--save-sample-id", out.string()});
    ASSERT_EQ(exported.status, 0) << exported.out;
    EXPECT_NE(exported.out.find("已经导出前10000行样本"), std::string::npos);
    EXPECT_NE(exported.out.find("已经导出前20000行样本"), std::string::npos);
    // The results of both groups land in one file in group order, without the x ids that found
    // nothing.
    EXPECT_EQ(read_text(out), "s05\ns29\n");
    EXPECT_EQ(platform.requests_to("/searchByConditionForClient").size(), 3u) << "one display, two exports";
}

}  // namespace
}  // namespace ds::test
