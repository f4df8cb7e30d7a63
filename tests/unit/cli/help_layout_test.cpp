// Help pages: listings in table order, re-wrapped help in the default layout, texts kept
// as written in the raw layout (search, external top level).
#include <gtest/gtest.h>

#include "cli/text_wrap.h"
#include "parse_helper.h"

namespace ds::cli {
namespace {

using testing::run_parse;

// Must match the page byte for byte, including the blanks that end some lines; an editor that
// strips trailing blanks would break the test. The two leading line breaks close the last option
// line and add an empty line.
const char* const kSearchEpilog =
    "\n\n命令示例：\n"
    "ds search --raw-ann transcription.text:你好世界            # 精确匹配\n"
    "ds search --raw-ann transcription.text:你好*              # 前缀匹配,星号结尾\n"
    "ds search --raw-ann transcription.text:*你好世界*          # 模糊匹配,星号包裹 \n"
    "ds search --raw-ann transcription.text:/.*你好.{2}/       # 正则匹配,斜线包裹\n"
    "\n"
    "# 同时还支持通过列表文件检索（列表文件内容为一行行关键句），符号规则和上面命令一致 \n"
    "ds search --raw-ann transcription.text::列表文件路径    # 精确\n"
    "ds search --raw-ann transcription.text::列表文件路径*   # 前缀\n"
    "ds search --raw-ann transcription.text::*列表文件路径*  # 模糊\n"
    "ds search --raw-ann transcription.text::/列表文件路径/  # 正则\n";

// The size check comes first because the subtraction would wrap around for a text shorter than the
// tail.
bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(HelpLayout, SearchEpilogIsPrintedIntactAfterTheOptions) {
    // At width 30 most example lines are too long, so any wrapping of the epilog would show; 200
    // covers the opposite case.
    for (size_t width : {30u, 78u, 200u}) {
        auto run = run_parse(false, false, {"search", "-h"}, width);
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(ends_with(run.out, kSearchEpilog)) << run.out;
        // A missing option line gives npos, which is never smaller, so its absence fails too.
        EXPECT_LT(run.out.find("-p PAGINATION, --pagination PAGINATION"), run.out.find("命令示例"));
    }
}

TEST(HelpLayout, InternalTopLevelListsCommandsInOrder) {
    auto run = run_parse(false, false, {"-h"});
    // The whole page is compared, so a new, moved or renamed command must be changed here as well.
    // Help starts at column 24; an entry too wide for that, like --target-idc with its choices,
    // has its help on the next line.
    const std::string expected =
        "usage: ds [-h] [--debug] [--target-idc {d6,d4,st}]\n"
        "          {create,clone,add,update,rm,batch,push,release,version,annotate,info,clear,search}\n"
        "          ...\n"
        "\n"
        "positional arguments:\n"
        "  {create,clone,add,update,rm,batch,push,release,version,annotate,info,clear,search}\n"
        "                        说明\n"
        "    create              创建数据集\n"
        "    clone               克隆数据集\n"
        "    add                 添加数据集数据\n"
        "    update              更新数据集数据\n"
        "    rm                  删除数据集数据\n"
        "    batch               批量操作\n"
        "    push                版本推送\n"
        "    release             申请版本发布\n"
        "    version             版本列表\n"
        "    annotate            创建众标任务\n"
        "    info                数据集路径\n"
        "    clear               清空暂存区数据\n"
        "    search              简单条件检索\n"
        "\n"
        "options:\n"
        "  -h, --help            show this help message and exit\n"
        "  --debug               是否开启调试日志\n"
        "  --target-idc {d6,d4,st}\n"
        "                        目标中心，默认上传至本中心.\n";
    EXPECT_EQ(run.out, expected);
    auto with_test = run_parse(false, true, {"-h"});
    // The --pc option and the test command appear only in test mode.
    EXPECT_NE(with_test.out.find("  --pc PC               并行处理进程池中的进程数，默认等于逻辑核的百分之30\n"),
              std::string::npos);
    EXPECT_NE(with_test.out.find("    test                测试参数,研发测试用\n"), std::string::npos);
}

TEST(HelpLayout, ExternalTopLevelShowsDescriptionAndItsOwnTexts) {
    auto run = run_parse(true, false, {"-h"});
    EXPECT_NE(run.out.find("\n\nKOVA客户端\n\npositional arguments:\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("                        命令说明\n"), std::string::npos);
    EXPECT_NE(run.out.find("    info                数据集信息\n"), std::string::npos);
    // Searching the whole page shows that internal names are missing from the usage as well as
    // from the listing.
    EXPECT_EQ(run.out.find("search"), std::string::npos);
    EXPECT_EQ(run.out.find("--target-idc"), std::string::npos);
}

TEST(HelpLayout, DefaultLayoutRewrapsLongHelpAtTheWidth) {
    // The expected break falls inside "norvane_phy_...", since a word longer than the line is cut
    // to fill it.
    auto run = run_parse(false, false, {"create", "-h"}, 78);
    // 54 characters fit beside the help column at width 78; the rest continues aligned.
    EXPECT_NE(run.out.find(
                  "  -n NAME, --name NAME  "
                  "数据集名称后缀名(只允许数字，字母，下划线，中划线)。会自动加上[组织_数据集类型]前缀。例：norvane\n"
                  "                        _phy_数据集后缀名\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\n\n创建云端数据集后，再创建本地数据集\n\noptions:\n"), std::string::npos);
}

TEST(HelpLayout, SubcommandHelpShowsNestedUsage) {
    // "batch" alone parses without an exit; only -h prints the page.
    auto run = run_parse(false, false, {"batch"});
    EXPECT_EQ(run.status, -1);
    auto help = run_parse(false, false, {"batch", "-h"});
    // The help column adapts to short pages: the widest entry, "  {update,release}", takes 18
    // characters, and two blanks put the help at column 20 instead of 24.
    EXPECT_EQ(help.out,
              "usage: ds batch [-h] {update,release} ...\n\n"
              "positional arguments:\n"
              "  {update,release}\n"
              "    update          批量跨数据集更新样本标注\n"
              "    release         批量发布\n\n"
              "options:\n"
              "  -h, --help        show this help message and exit\n");
    auto clone = run_parse(true, false, {"clone", "-h"});
    EXPECT_NE(clone.out.find("  name                  数据集名英文称\n"), std::string::npos) << clone.out;
    auto test = run_parse(false, true, {"test", "-h"});
    // An option without help text ends right after its placeholder, with no padding.
    EXPECT_NE(test.out.find("  --path PATH\n"), std::string::npos) << test.out;
}

TEST(TextWrap, FillsWordsAndCutsLongOnes) {
    struct Case {
        const char* text;
        size_t width;
        std::vector<std::string> lines;
    } cases[] = {
        {"a  b\n c", 10, {"a b c"}},
        {"alpha beta gamma", 10, {"alpha beta", "gamma"}},
        {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
        {"ab 一二三四五", 5, {"ab", "一二三四五"}},
        {"ab 一二三四五", 4, {"ab 一", "二三四五"}},
        {"", 5, {}},
    };
    // Width counts characters, not bytes or screen columns. At width 5 the five Chinese characters
    // fit a line of their own and move there whole. At width 4 they fit no line, so the first
    // fills the space after "ab " and the other four follow. Runs of blanks and line breaks shrink
    // to one blank, and empty text gives no lines.
    for (const auto& c : cases) EXPECT_EQ(wrap_text(c.text, c.width), c.lines) << c.text;
    // Unlike wrapping, splitting keeps trailing blanks and empty lines, but a final line break
    // adds no empty last entry.
    EXPECT_EQ(split_lines("a \n\nb\n"), (std::vector<std::string>{"a ", "", "b"}));
}

}  // namespace
}  // namespace ds::cli
