/*
 * Checks how get_recursion_paths turns files, directories and wildcard patterns into entries,
 * using real trees under a TestDir. The tests cover the name an entry gets, the replacement of an
 * entry by a later one of the same name, and the walk through linked directories. Most comparisons
 * go through a map sorted by name, which loses the order of the walk, so the replacement test
 * reads entries() by index instead.
 */
#include "staging/logic_file_entries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "unit/staging/logic_test_dir.h"

namespace ds::staging {
namespace {

using testing::TestDir;

std::map<std::string, std::string> by_name(const FileEntries& entries) {
    std::map<std::string, std::string> out;
    for (const auto& e : entries.entries()) out[e.name] = e.local_path;
    return out;
}

TEST(LogicFileEntries, NamesFollowTheSourceForm) {
    TestDir dir;
    std::string a = dir.write("d/a.scp", ""), b = dir.write("d/sub/b.wav", "");
    dir.write("d/.hidden", "");
    EXPECT_EQ(by_name(get_recursion_paths({dir / "d/*"}, "")),
              (std::map<std::string, std::string>{{"a.scp", a}, {"sub/b.wav", b}}));
    EXPECT_EQ(
        by_name(get_recursion_paths({dir / "d"}, "")),
        (std::map<std::string, std::string>{{"d/.hidden", dir / "d/.hidden"}, {"d/a.scp", a}, {"d/sub/b.wav", b}}));
    EXPECT_EQ(by_name(get_recursion_paths({dir / "d/sub/b.wav", dir / "d/?.scp"}, "/t/x/")),
              (std::map<std::string, std::string>{{"t/x/b.wav", b}, {"t/x/a.scp", a}}));
    // Map form: the given file name wins; a relative source is made absolute.
    std::filesystem::current_path(dir.path());
    EXPECT_EQ(by_name(get_recursion_paths(std::vector<std::pair<std::string, std::string>>{{"d/a.scp", "z.scp"}}, "t")),
              (std::map<std::string, std::string>{{"t/z.scp", a}}));
    EXPECT_EQ(get_recursion_paths({dir / "nothing*"}, "").size(), 0u);
}

TEST(LogicFileEntries, LaterFileWithTheSameNameReplacesTheEarlierInPlace) {
    TestDir dir;
    std::string a1 = dir.write("one/a.wav", ""), a2 = dir.write("two/a.wav", ""), b = dir.write("b.wav", "");
    auto entries = get_recursion_paths({a1, b, a2}, "");
    ASSERT_EQ(entries.size(), 2u);
    // a1 and a2 both get the name a.wav, so a2 takes over slot 0 and b.wav stays at index 1.
    EXPECT_EQ(entries.entries()[0].local_path, a2);
    EXPECT_EQ(entries.entries()[1].name, "b.wav");
}

TEST(LogicFileEntries, LinkedDirectoriesGiveTheDeepestLinkSourceAndLoopsEnd) {
    TestDir dir;
    dir.write("real1/x.wav", "");
    dir.write("real2/y.wav", "");
    std::filesystem::create_directories(dir / "d");
    std::filesystem::create_directory_symlink(dir / "real1", dir / "d/l1");
    std::filesystem::create_directory_symlink(dir / "real2", dir / "real1/l2");
    std::filesystem::create_directory_symlink(dir / "d", dir / "real2/back");  // loop back to the top
    auto entries = get_recursion_paths({dir / "d"}, "");
    std::map<std::string, std::string> link_of;
    for (const auto& e : entries.entries()) link_of[e.name] = e.link_source;
    EXPECT_EQ(link_of.at("d/l1/x.wav"), dir / "d/l1");
    EXPECT_EQ(link_of.at("d/l1/l2/y.wav"), dir / "d/l1/l2");
    // The walk goes through l1, l2 and back to d; if the loop did not end, x.wav and y.wav would
    // come up again under longer names.
    EXPECT_EQ(entries.size(), 2u);
}

}  // namespace
}  // namespace ds::staging
