/*
 * Checks how an scp list is staged: parse_scp rewrites the last field of a line through
 * replace_scp_url, so that it points below the storage root, and returns the path of the file to
 * stage. That result is the new copy, the list itself, or nothing when an existing copy is to be
 * left alone. Paths are placed by their "/data/" part or, failing that, through the link that led
 * to the list. Failure cases also look at what remains in the staging directory.
 */
#include "staging/logic_scp.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/ds_error.h"
#include "support/user_error.h"
#include "unit/staging/logic_test_dir.h"

namespace ds::staging {
namespace {

using testing::read_text;
using testing::TestDir;

const std::string kRoot = "/ds/abc/raws";

TEST(LogicScp, ReplaceUrlPlacesThePathBelowTheStorageRoot) {
    struct Case {
        std::string path, expected;
    } cases[] = {
        {"/mnt/a/data/x/1.wav", "/ds/abc/raws/data/x/1.wav"},
        {"/mnt/data/a/data/x/1.wav", "/ds/abc/raws/data/x/1.wav"},  // the last "/data/" counts
        {"/data/1.wav", "/ds/abc/raws/data/1.wav"},
    };
    for (const auto& c : cases) EXPECT_EQ(replace_scp_url(c.path, kRoot, "/c/a.scp", 1, ""), c.expected) << c.path;
    // -1 stands for a path without "/data/", which replace_scp_url can then place only with the
    // help of a link.
    EXPECT_EQ(get_replace_max_index("/a/b"), -1);
}

TEST(LogicScp, RewritesLastFieldAndKeepsOtherFields) {
    TestDir dir;
    // The input mixes a blank line, outer blanks, a doubled separator and a CRLF ending. Outer
    // blanks and the carriage return must go, or they would end up in the rewritten path.
    std::string list = dir.write("in/a.scp",
                                 "utt1 /mnt/a/data/x/1.wav\n"
                                 "\n"
                                 "  utt2  /hpc_stor08/keep/2.wav  \n"
                                 "utt3 k /m/data/3.wav\r\n");
    std::string copy = dir / "stage/scp/a.scp";
    workspace::StagingJournal journal(dir.path());
    auto staged = parse_scp({list, "a.scp", ""}, list, copy, kRoot, journal);
    ASSERT_TRUE(staged);
    EXPECT_EQ(*staged, copy);
    // Two blanks in a row leave an empty field in place.
    EXPECT_EQ(read_text(copy),
              "utt1 /ds/abc/raws/data/x/1.wav\n"
              "utt2  /hpc_stor08/keep/2.wav\n"
              "utt3 k /ds/abc/raws/data/3.wav\n");
}

TEST(LogicScp, LineOutsideDataFailsWithItsLineNumberAndKeepsAnEarlierCopy) {
    TestDir dir;
    std::string list = dir.write("a.scp", "\nutt0 /x/data/0.wav\nutt1 /mnt/a/x/1.wav\n");
    std::string copy = dir / "stage/scp/a.scp";
    workspace::StagingJournal journal(dir.path());
    EXPECT_EQ(test::user_error([&] {
                  parse_scp({list, "a.scp", ""}, list, copy, kRoot, journal);
              }),
              "最后一列必须是文件绝对路径,且必须在data文件夹下,行号:3,内容:/mnt/a/x/1.wav");
    EXPECT_FALSE(std::filesystem::exists(copy));
    // A copy staged by an earlier run stays whole: the failed rewrite never touches it.
    dir.write("stage/scp/a.scp", "utt0 /ds/abc/raws/data/0.wav\n");
    EXPECT_THROW(parse_scp({list, "a.scp", ""}, list, copy, kRoot, journal), DsError);
    EXPECT_EQ(read_text(copy), "utt0 /ds/abc/raws/data/0.wav\n");
    // A single directory entry means that the failed run left no partial file beside the earlier
    // copy.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "stage/scp"), {}), 1);
}

TEST(LogicScp, EmptyListStagesTheListItself) {
    TestDir dir;
    std::string list = dir.write("a.scp", "\n   \n");
    workspace::StagingJournal journal(dir.path());
    // With no line to rewrite there is no copy to stage, so the original path comes back.
    EXPECT_EQ(*parse_scp({list, "a.scp", ""}, list, dir / "c/a.scp", kRoot, journal), list);
}

TEST(LogicScp, PathsBelowALinkedDirectoryAreCarriedOverToTheLink) {
    TestDir dir;
    // The list lies in a directory without "data" that is reached through a link below "data".
    dir.write("real/a.scp", "");
    std::filesystem::create_directories(dir / "data");
    std::filesystem::create_directory_symlink(dir / "real", dir / "data/lnk");
    std::string link = dir / "data/lnk";
    // The link resolves to real, so the remainder /sub/1.wav is moved onto data/lnk. The result
    // then has a "/data/" part, from which the usual replacement continues.
    EXPECT_EQ(replace_scp_url(dir / "real/sub/1.wav", kRoot, "/c/a.scp", 4, link), "/ds/abc/raws/data/lnk/sub/1.wav");
    // A path already written through the link needs no target.
    EXPECT_EQ(replace_scp_url(link + "/2.wav", kRoot, "/c/a.scp", 4, link), "/ds/abc/raws/data/lnk/2.wav");
    // Neither inside the target nor under data: no way to place it.
    std::string msg = test::user_error([&] { replace_scp_url("/elsewhere/3.wav", kRoot, "/c/a.scp", 4, link); });
    EXPECT_EQ(msg, "软连接推导文件路径失败，请联系管理员。old_url:/elsewhere/3.wav,link_source:" + link +
                       ",real_path:" + dir / "real");
}

TEST(LogicScp, SkipSwitchesLeaveTheListOrSkipAnExistingCopy) {
    TestDir dir;
    // This path has no "/data/" part and would make a rewrite throw, so a normal return shows that
    // the switches act before the lines are checked.
    std::string list = dir.write("a.scp", "utt1 /nowhere/1.wav\n");
    std::string copy = dir.write("c/a.scp", "old\n");
    workspace::StagingJournal journal(dir.path());
    ::setenv("DS_ENV_SKIP_LOGIC_EXISTS_SCP_CHECK", "skip", 1);
    // No value means there is nothing to stage. The outcome depends on the copy c/a.scp being
    // there already.
    EXPECT_FALSE(parse_scp({list, "a.scp", ""}, list, copy, kRoot, journal).has_value());
    ::unsetenv("DS_ENV_SKIP_LOGIC_EXISTS_SCP_CHECK");
    ::setenv("DS_ENV_SKIP_LOGIC_CHECK", "skip", 1);
    // This switch hands back the list unchanged; c/b.scp is a new name so that the check below can
    // tell that no copy was made.
    EXPECT_EQ(*parse_scp({list, "a.scp", ""}, list, dir / "c/b.scp", kRoot, journal), list);
    ::unsetenv("DS_ENV_SKIP_LOGIC_CHECK");
    EXPECT_FALSE(std::filesystem::exists(dir / "c/b.scp"));
}

}  // namespace
}  // namespace ds::staging
