#include "util/file_digest_cache.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>

#include "support/text_files.h"
#include "util/md5.h"

namespace ds::util {
namespace {

namespace fs = std::filesystem;

class FileDigestCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("ds_digest_cache_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    int reads = 0;
    FileDigestCache cache{[this](const std::string& path) {
        ++reads;
        return get_file_md5(path);
    }};
};

// Many records naming one file read it once; another file is read on its own.
TEST_F(FileDigestCacheTest, AFileNamedManyTimesIsReadOnce) {
    test::write_text(dir / "a.wav", "abc");
    test::write_text(dir / "b.wav", "");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(cache.get((dir / "a.wav").string()), str_md5("abc"));
    EXPECT_EQ(cache.get((dir / "b.wav").string()), str_md5(""));
    EXPECT_EQ(reads, 2);
}

// A file rewritten during the run (other size, or same size and a new time) is hashed again.
TEST_F(FileDigestCacheTest, AChangedFileIsHashedAgain) {
    const std::string path = (dir / "a.wav").string();
    test::write_text(path, "abc");
    EXPECT_EQ(cache.get(path), str_md5("abc"));
    test::write_text(path, "abcd");
    EXPECT_EQ(cache.get(path), str_md5("abcd"));
    test::write_text(path, "wxyz");
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));
    EXPECT_EQ(cache.get(path), str_md5("wxyz"));
    EXPECT_EQ(reads, 3);
}

// A file that cannot be read fails every time it is asked for, never with a remembered digest.
TEST_F(FileDigestCacheTest, AMissingFileFailsEachTime) {
    const std::string path = (dir / "gone.wav").string();
    EXPECT_THROW(cache.get(path), std::runtime_error);
    test::write_text(path, "x");
    EXPECT_EQ(cache.get(path), str_md5("x"));
}

}  // namespace
}  // namespace ds::util
