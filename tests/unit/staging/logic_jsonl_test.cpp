/*
 * Checks how a jsonl list is staged: parse_jsonl writes a copy whose "feat" and "ali" archives
 * point below a new root, and returns pairs of local archive and storage name for the archives to
 * be uploaded. The storage name comes from get_raw_data_name, which is tested on its own first.
 * The remaining tests run parse_jsonl on real files in a TestDir and compare both the returned
 * pairs and the text of the copy, including what is left after a failure.
 */
#include "staging/logic_jsonl.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/ds_error.h"
#include "unit/staging/logic_test_dir.h"

namespace ds::staging {
namespace {

using testing::read_text;
using testing::TestDir;

TEST(LogicJsonl, RawDataNames) {
    struct Case {
        std::string path, name;
    } cases[] = {
        {"/home/u/exp/feats.ark", "data/u/exp/feats.ark"},
        {"/public/share/shrzone001/p/x.ark", "data/p/x.ark"},
        {"/mnt/home/a/shrzone001/b.ark", "data/a/shrzone001/b.ark"},  // "/home/" is looked for first
        {"/hpc_stor08/home/u/x.ark", "hpc_stor08/home/u/x.ark"},
        {"/mnt/x/y.ark/", "mnt/x/y.ark"},
    };
    // What follows "/home/" or "/shrzone001/" is put below "data/", so /home/u/exp/feats.ark
    // becomes data/u/exp/feats.ark. Other paths just lose their outer slashes; the /hpc_stor08
    // case stays whole although it contains "/home/".
    for (const auto& c : cases) EXPECT_EQ(get_raw_data_name(c.path), c.name) << c.path;
}

TEST(LogicJsonl, RewritesFeatAndAliAndReturnsEachExistingArchiveOnce) {
    TestDir dir;
    std::string feats = dir.write("home/u/exp/feats.ark", "f");
    std::string ali = dir.write("home/u/ali/ali.ark", "a");
    std::string list =
        dir.write("l.jsonl", "{\"feat\": \"" + feats + ":12\", \"ali\": \"" + ali + ":3\", \"txt\": \"你好\"}\n\n" +
                                 "{\"feat\": \"" + feats + ":40\"}\n{\"ali\": \"/gone/x.ark:1\"}\n");
    std::string copy = dir / "c/jsonl/l.jsonl";
    workspace::StagingJournal journal(dir.path());
    auto pairs = parse_jsonl({list, "l.jsonl", ""}, list, copy, "/root/raws", journal);
    // The temporary directory itself is the prefix before "/home/".
    std::string feats_name = "data/u/exp/feats.ark", ali_name = "data/u/ali/ali.ark";
    // feats is used at offsets 12 and 40 but gives one pair, and /gone/x.ark gives none because it
    // does not exist. The copy below still has its path rewritten.
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0], std::make_pair(feats, feats_name));
    EXPECT_EQ(pairs[1], std::make_pair(ali, ali_name));
    // Offsets and the unescaped Chinese text survive the rewrite, while the blank line of the list
    // is dropped.
    EXPECT_EQ(read_text(copy), "{\"feat\": \"/root/raws/" + feats_name + ":12\", \"ali\": \"/root/raws/" + ali_name +
                                   ":3\", \"txt\": \"你好\"}\n"
                                   "{\"feat\": \"/root/raws/" +
                                   feats_name +
                                   ":40\"}\n"
                                   "{\"ali\": \"/root/raws/gone/x.ark:1\"}\n");
}

TEST(LogicJsonl, AnArchivePathTooLongToLookUpCountsAsMissing) {
    TestDir dir;
    dir.write("home/u/other.ark", "o");  // the directory exists: the name itself is what fails
    // With its extension the name has 304 characters, more than the usual limit of 255 bytes, so
    // looking it up gives an error rather than a plain "not found". That error must not escape
    // from parse_jsonl.
    const std::string archive = dir / ("home/u/" + std::string(300, 'x') + ".ark");
    std::string list = dir.write("l.jsonl", "{\"feat\": \"" + archive + ":7\"}\n");
    std::string copy = dir / "c/jsonl/l.jsonl";
    workspace::StagingJournal journal(dir.path());
    EXPECT_TRUE(parse_jsonl({list, "l.jsonl", ""}, list, copy, "/root/raws", journal).empty());
    EXPECT_EQ(read_text(copy), "{\"feat\": \"/root/raws/data/u/" + std::string(300, 'x') + ".ark:7\"}\n");
}

TEST(LogicJsonl, UnusableLinesFailAndRemoveTheCopy) {
    struct Case {
        std::string line, message_start;
    } cases[] = {
        {"{\"x\": 1}", "json文件中 feat 或 ali 字段不存在，文件:"},
        {"[1]", "json文件中 feat 或 ali 字段不存在，文件:"},
        {"{\"feat\": \"/a/b.ark\"}", "json文件中 feat 必须是 文件路径:偏移量"},
        {"not json", "json文件解析失败"},
    };
    for (const auto& c : cases) {
        TestDir dir;
        // The leading blank line puts the bad line second, so the "行号:2" check shows that blank
        // lines are counted.
        std::string list = dir.write("l.jsonl", "\n" + c.line + "\n");
        std::string copy = dir / "c/l.jsonl";
        workspace::StagingJournal journal(dir.path());
        try {
            parse_jsonl({list, "l.jsonl", ""}, list, copy, "/r", journal);
            ADD_FAILURE() << c.line;
        } catch (const DsError& e) {
            std::string msg = e.what();
            // rfind with position 0 matches at the start alone, which makes this a prefix test;
            // the rest of the message varies with the case.
            EXPECT_EQ(msg.rfind(c.message_start, 0), 0u) << msg;
            EXPECT_NE(msg.find("行号:2"), std::string::npos) << msg;
        }
        EXPECT_FALSE(std::filesystem::exists(copy));
    }
}

}  // namespace
}  // namespace ds::staging
