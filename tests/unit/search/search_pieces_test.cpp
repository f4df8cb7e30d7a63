/*
 * Follows a search from its typed terms to its output: terms become a key, a value and a match
 * mode, page text is parsed and bounded, and hits are formatted as table cells or exported page by
 * page. The tests share no state. The export test passes a lambda as the search call, so it needs
 * no server and can record what it was asked.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/ds_error.h"
#include "search/search_export.h"
#include "search/search_paging.h"
#include "search/search_table.h"
#include "search/search_terms.h"
#include "support/text_files.h"
#include "support/user_error.h"

namespace ds::search {
namespace {

namespace fs = std::filesystem;

TEST(SearchTerms, ValueMarksAndTermSplitting) {
    struct Case {
        const char* term;
        const char* key;
        const char* value;
        const char* mode;
    } cases[] = {
        {"transcription.text:你好*", "transcription.text", "你好", "PREFIX"},
        {"transcription.text:*你好*", "transcription.text", "你好", "FUZZY"},
        {"transcription.text:/.*你好.{2}/", "transcription.text", ".*你好.{2}", "MULTIPLE_REG"},
        {"transcription.text:*你好", "transcription.text", "*你好", "EXACT"},
        {"k:*", "k", "", "FUZZY"},
        {"k:/", "k", "", "MULTIPLE_REG"},
        {"k:", "k", "", "EXACT"},
        {"url:http://x", "url", "http://x", "EXACT"},
    };
    for (const auto& c : cases) {
        Term t = trans_kv(c.term);
        EXPECT_EQ(t.key, c.key) << c.term;
        EXPECT_EQ(t.value, c.value) << c.term;
        EXPECT_EQ(t.mode, c.mode) << c.term;
    }
    // A term needs a colon with a key before it; an empty value, as in k: above, is accepted.
    for (const char* bad : {"language", ":zh"})
        EXPECT_EQ(
            test::user_error([&] { trans_kv(bad); }),
            std::string("属性[") + bad +
                "]格式错误,适用方法见 ds search -h 命令 。 基础示例：language:属性值 或者 language::列表文件路径 ");

    // A repeated key is replaced, not collected: a:3 overwrites a:1. The mode is worked out for
    // each term alone.
    util::Json map = attr_transform({"a:1", "b:2*", "a:3"});
    EXPECT_EQ(map.dump(), R"({"a":{"value":"3","match_mode":"EXACT"},"b":{"value":"2","match_mode":"PREFIX"}})");
}

TEST(SearchTerms, ListFilesAreBoundedPerMode) {
    fs::path dir = fs::temp_directory_path() / ("ds_search_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto lines = [&](const std::string& name, int n) {
        std::ofstream out(dir / name);
        // Each word has blanks around it and an empty line after it, so 500 words fill 1000 lines.
        // The limit of 500 holds only if lines are trimmed and blank ones are not counted.
        for (int i = 0; i < n; ++i) out << "  w" << i << " \n\n";
        return (dir / name).string();
    };
    std::string exact500 = lines("e500.txt", 500), exact501 = lines("e501.txt", 501);
    std::string fuzzy101 = lines("f101.txt", 101), reg20 = lines("r20.txt", 20);
    lines("empty.txt", 0);

    Term ok = trans_kv("t::" + exact500);
    EXPECT_EQ(ok.mode, "EXACT");
    ASSERT_EQ(ok.value.size(), 500u);
    EXPECT_EQ(ok.value[0], "w0");
    // With a list file the marks stand around the path, and the mode they give applies to its
    // words. It also sets the limit: 500 for EXACT, 100 for FUZZY.
    EXPECT_EQ(trans_kv("t::/" + reg20 + "/").mode, "MULTIPLE_REG");
    EXPECT_EQ(test::user_error([&] { trans_kv("t::" + exact501); }),
              "当前匹配模式，最多支持500个关键字, 当前501个,超过阈值");
    EXPECT_EQ(test::user_error([&] { trans_kv("t::*" + fuzzy101 + "*"); }),
              "当前匹配模式，最多支持100个关键字, 当前101个,超过阈值");
    EXPECT_EQ(test::user_error([&] { trans_kv("t::" + (dir / "empty.txt").string()); }),
              "文件内容为空：" + (dir / "empty.txt").string());
    EXPECT_EQ(test::user_error([&] { trans_kv("t::/nowhere/x.txt"); }),
              "文件不存在，请校验路径是否正确：/nowhere/x.txt");
    fs::remove_all(dir);
}

TEST(SearchPaging, PagesAndTheirLimits) {
    EXPECT_EQ(get_pagination("1,10"), (std::pair<long long, long long>{1, 10}));
    // This is the last page of ten accepted: (301 - 1) * 10 skips 3000 rows, while page 302 below
    // would skip 3010 and is refused.
    EXPECT_EQ(get_pagination("301,10"), (std::pair<long long, long long>{301, 10}));
    // The twenty-digit numbers do not fit in a long long. They must end in the limit message, not
    // wrap round to a small or negative page.
    const std::pair<const char*, const char*> bad[] = {
        {"0,10", "分页参数[0,10]格式错误,必须都是正整数"},
        {"1,0", "分页参数[1,0]格式错误,必须都是正整数"},
        {"1,-5", "分页参数[1,-5]格式错误,必须都是正整数"},
        {"1,10,5", "分页参数[1,10,5]格式错误,例：1,20"},
        {"10", "分页参数[10]格式错误,例：1,20"},
        {"302,10", "命令行最多只能查看前3000条数据"},
        {"99999999999999999999,99999999999999999999", "命令行最多只能查看前3000条数据"},
    };
    for (const auto& [text, message] : bad) EXPECT_EQ(test::user_error([&] { get_pagination(text); }), message) << text;
}

TEST(SearchTable, CellsHideInternalMembersAndWrapLongLines) {
    EXPECT_EQ(split_string("abcdefg", 3), (std::vector<std::string>{"abc", "def", "g"}));
    // The width counts characters, not bytes: each of these takes three bytes in UTF-8, so a cut
    // by bytes would leave one per line.
    EXPECT_EQ(split_string("你好世界", 3), (std::vector<std::string>{"你好世", "界"}));
    // Only a and z may show. Indent, key and opening quote take exactly 10 characters, so each
    // value starts on a new line, and the twelve x are cut again after ten.
    util::Json data = {{"path", "/x"}, {"_id", 1}, {"batch_no", 2}, {"z", "é"}, {"a", std::string(12, 'x')}};
    // Sorted, indent 4, non-ASCII kept; lines cut at 10 characters.
    EXPECT_EQ(format_data(data, 10), "{\n    \"a\": \"\nxxxxxxxxxx\nxx\",\n    \"z\": \"\né\"\n}");
}

TEST(SearchExport, ScrollPagesAreCountedByTenThousand) {
    // 25,000 hits: the first reply and two scroll pages, each reporting its own size.
    std::vector<std::string> scrolls;
    SearchCall call = [&](util::Json& condition, const std::string& scroll) {
        scrolls.push_back(scroll);
        EXPECT_EQ(condition["raw_data"]["sample_ids"], util::Json::array({"s1"}));
        // The size is read after the push, so calls one and two report 10000 and call three 5000.
        // Their sum reaches the total and ends the scrolling.
        long long current = scrolls.size() < 3 ? 10000 : 5000;
        util::Json rows = util::Json::array({{{"ds", {{"dsId", "1"}}}, {"raw_data", {{"sample_id", "s"}}}}});
        // The scroll id is a number here but is expected back as the text "77" in the next calls.
        return util::Json{{"resultData", rows}, {"totalSize", 25000}, {"currentSize", current}, {"scrollId", 77}};
    };
    fs::path out = fs::temp_directory_path() / ("ds_export_" + std::to_string(::getpid()) + ".txt");
    ::testing::internal::CaptureStdout();
    save_index(call, {{"raw_data", {{"sample_ids", util::Json::array()}}}}, {"s1"}, ExportFiles{"", out.string(), ""});
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(scrolls, (std::vector<std::string>{"0", "77", "77"}));
    EXPECT_NE(printed.find("总数量:25000, 已导出:20000"), std::string::npos);
    EXPECT_NE(printed.find("总数量:25000, 已导出:25000"), std::string::npos);
    // Each reply holds a single row, so the file has three lines while the progress text counts
    // the reported sizes.
    EXPECT_EQ(test::read_text(out), "s\ns\ns\n");
    fs::remove(out);
}

}  // namespace
}  // namespace ds::search
