/*
 * Takes the sink through its whole life on a real directory tree: open, add, finish, place, close.
 * The digest is read after finish and before placing. A file only takes its target name through
 * place, which returns an error code, so a false result there means success. Each test gets a
 * fresh root with .partial for receiving and raws for targets.
 */
#include "upload_sink.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_dir.h"
#include "support/text_files.h"

namespace ds::platform {
namespace {

namespace fs = std::filesystem;

class UploadSinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = test::fresh_test_dir("ds-upload-sink");
        fs::create_directories(root_ / ".partial");
        fs::create_directories(root_ / "raws");
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_;
};

// A new file has no name until placed: nothing half written shows, whichever way it ends.
TEST_F(UploadSinkTest, ANewFileShowsOnlyWhenPlaced) {
    struct Case {
        const char* what;
        bool taken;  // something already has the target's name
        bool placed;
    } cases[] = {
        {"placed", false, true},
        {"placed over an older file", true, true},
        {"closed unplaced", false, false},
    };
    for (const auto& c : cases) {
        // The last case expects no target, though the two before it leave raws/a.wav behind, so
        // every round needs the tree made anew.
        SetUp();
        fs::path receiving = root_ / ".partial/abc.token-1";
        fs::path target = root_ / "raws/a.wav";
        if (c.taken) test::write_text(target, "older bytes");
        UploadSink sink;
        ASSERT_TRUE(sink.open(receiving, 0)) << c.what;
        sink.add(std::string_view("new "));
        sink.add(std::string_view("bytes"));
        EXPECT_FALSE(fs::exists(receiving)) << c.what;
        ASSERT_TRUE(sink.finish()) << c.what;
        EXPECT_EQ(sink.digest(), "83afa1ab818370731da1157d27957304") << c.what;  // md5 of "new bytes"
        if (c.placed) {
            EXPECT_FALSE(sink.place(target)) << c.what;
        }
        sink.close();
        // A missing target is read as empty text, so one comparison covers new, replaced,
        // untouched and absent files.
        EXPECT_EQ(fs::exists(target) ? test::read_text(target) : "",
                  c.placed ? "new bytes" : (c.taken ? "older bytes" : ""))
            << c.what;
        EXPECT_FALSE(fs::exists(receiving)) << c.what;
    }
}

TEST_F(UploadSinkTest, AResumedFileKeepsItsFirstBytesAndTheirDigest) {
    fs::path receiving = root_ / ".partial/abc.token-2";
    test::write_text(receiving, "new ");  // cut to its kept bytes by the caller
    UploadSink sink;
    // The 4 is the length of "new ", already on disk. The digest must cover those bytes too, so it
    // equals that of a file sent whole.
    ASSERT_TRUE(sink.open(receiving, 4));
    sink.add(std::string_view("bytes"));
    ASSERT_TRUE(sink.finish());
    EXPECT_EQ(sink.digest(), "83afa1ab818370731da1157d27957304");
    EXPECT_FALSE(sink.place(root_ / "raws/a.wav"));
    EXPECT_EQ(test::read_text(root_ / "raws/a.wav"), "new bytes");
    EXPECT_FALSE(fs::exists(receiving));
}

// A missing directory is reported, to be made by the caller; placing into one too.
TEST_F(UploadSinkTest, MissingDirectoriesAreReportedNotGuessed) {
    UploadSink sink;
    EXPECT_FALSE(sink.open(root_ / "nowhere/abc.token-3", 0));
    // errno is checked straight after the failed open, before another call can overwrite it.
    EXPECT_EQ(errno, ENOENT);
    ASSERT_TRUE(sink.open(root_ / ".partial/abc.token-3", 0));
    sink.add(std::string_view("x"));
    ASSERT_TRUE(sink.finish());
    // A failed place keeps the finished bytes: the second place below succeeds without adding them
    // again.
    EXPECT_EQ(sink.place(root_ / "raws/deep/a.wav"), std::errc::no_such_file_or_directory);
    fs::create_directories(root_ / "raws/deep");
    EXPECT_FALSE(sink.place(root_ / "raws/deep/a.wav"));
    EXPECT_EQ(test::read_text(root_ / "raws/deep/a.wav"), "x");
}

}  // namespace
}  // namespace ds::platform
