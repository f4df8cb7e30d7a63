/*
 * Checks that a start path resolves to the nearest ancestor holding a `.ds_cache` entry, and that
 * the current directory is cached in the site configuration. The fixture builds a small directory
 * tree for each test and deletes it afterwards. Two tests also change the process directory and
 * the global configuration, so they save both first and put them back before they end.
 */
#include "workspace/workspace_root.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/ds_error.h"
#include "core/site_config.h"
#include "workspace/current_dir.h"

namespace fs = std::filesystem;

namespace ds::workspace {
namespace {

class WorkspaceRoot : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's tree.
        top_ = fs::temp_directory_path() / ("ws_root_" + std::to_string(::getpid()));
        fs::remove_all(top_);
        fs::create_directories(top_ / "outer/.ds_cache");
        fs::create_directories(top_ / "outer/sub/deeper");
        // A workspace nested inside `outer`, so that stopping at the nearest marker and climbing
        // to the topmost one give different answers.
        fs::create_directories(top_ / "outer/sub/inner/.ds_cache");
        fs::create_directories(top_ / "outer/sub/inner/x");
        fs::create_directories(top_ / "plainfile_ws");
        std::ofstream(top_ / "plainfile_ws/.ds_cache") << "";  // any kind of entry marks a root
        fs::create_directories(top_ / "unrelated/y");
    }
    void TearDown() override { fs::remove_all(top_); }
    std::string at(const char* rel) { return (top_ / rel).string(); }
    fs::path top_;
};

TEST_F(WorkspaceRoot, NearestMarkedAncestorWins) {
    // The `x/../..` row needs the dots resolved before climbing: it means `outer/sub`, whose
    // marker is in `outer`, while cutting off one component at a time would meet the marker of
    // `inner` first.
    const std::pair<const char*, const char*> cases[] = {
        {"outer", "outer"},
        {"outer/sub/deeper", "outer"},
        {"outer/sub/deeper/", "outer"},
        {"outer/sub/inner/x", "outer/sub/inner"},
        {"outer/sub/inner/x/../..", "outer"},
        {"plainfile_ws", "plainfile_ws"},
    };
    for (const auto& [start, root] : cases) EXPECT_EQ(get_local_path_recursion(at(start)), at(root)) << start;
}

TEST_F(WorkspaceRoot, OutsideAnyWorkspace) {
    EXPECT_FALSE(get_local_path_recursion(at("unrelated/y"), false).has_value());
    try {
        get_local_path_recursion(at("unrelated/y"));
        FAIL() << "expected a failure";
    } catch (const DsError& e) {
        EXPECT_STREQ(e.what(), "此命令只能在本地数据集内执行，请进入本地数据集后执行此命令.");
    }
    EXPECT_TRUE(is_root_path("/"));
    EXPECT_TRUE(is_root_path("/tmp/.."));
    EXPECT_FALSE(is_root_path("/tmp"));
}

TEST_F(WorkspaceRoot, CurrentDirectoryIsCachedUntilCleared) {
    SiteConfig saved = site_config();
    site_config().CWD = at("outer/sub");
    EXPECT_EQ(getcwd(), at("outer/sub"));
    // The process has not moved yet, so this answer can only come from the cached value.
    EXPECT_EQ(get_current_local_path(), at("outer"));
    std::error_code ec;
    fs::path before = fs::current_path(ec);
    fs::current_path(at("outer/sub/deeper"));
    // With the cache emptied, the next call has to read the real directory and store it again.
    site_config().CWD.reset();
    EXPECT_EQ(getcwd(), at("outer/sub/deeper"));
    EXPECT_EQ(site_config().CWD, at("outer/sub/deeper"));
    // If the starting directory could not be read, `before` is unusable and the temporary
    // directory takes its place.
    fs::current_path(ec ? fs::temp_directory_path() : before);
    site_config() = saved;
}

TEST_F(WorkspaceRoot, UnreadableCurrentDirectoryFailsAfterFiveAttempts) {
    SiteConfig saved = site_config();
    std::error_code ec;
    fs::path before = fs::current_path(ec);
    fs::create_directories(top_ / "gone");
    fs::current_path(top_ / "gone");
    fs::remove(top_ / "gone");  // the process now stands in a deleted directory
    site_config().CWD.reset();
    // Stays empty if nothing is thrown, which fails the prefix check below; checking waits until
    // directory and configuration are restored.
    std::string message;
    try {
        getcwd();
    } catch (const DsError& e) {
        message = e.what();
    }
    fs::current_path(ec ? fs::temp_directory_path() : before);
    site_config() = saved;
    EXPECT_TRUE(message.starts_with("获取cwd失败,重试次数：5，最终报错:")) << message;
    EXPECT_NE(message.find("No such file or directory"), std::string::npos) << message;
}

}  // namespace
}  // namespace ds::workspace
