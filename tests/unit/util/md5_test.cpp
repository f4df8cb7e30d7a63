#include "util/md5.h"
#include "util/md5_worker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace ds::util {
namespace {

TEST(Md5, TextDigestsAndBucketNumbers) {
    EXPECT_EQ(str_md5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(str_md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(str_md5("中文"), "a7bac2239fcdcb3a067903d8077c4a07");  // UTF-8 bytes
    // Last three hex digits: md5("k4117") ends in fff, md5("k540") in 000.
    EXPECT_EQ(str_md5_number("k4117"), 4095);
    EXPECT_EQ(str_md5_number("k540"), 0);
    EXPECT_EQ(str_md5_number("abc"), 0xf72);
}

// Pieces fed one by one give the digest of the whole; a finished stream starts over.
TEST(Md5, StreamOfPiecesDigestsTheWhole) {
    Md5Stream stream;
    for (const char* piece : {"", "a", "", "bc"}) stream.update(piece);
    EXPECT_EQ(stream.finish_hex(), str_md5("abc"));
    EXPECT_EQ(stream.finish_hex(), str_md5(""));
    stream.update("中文");
    EXPECT_EQ(stream.finish_hex(), str_md5("中文"));
}

// On its own thread, past its window of pending bytes, and going on from a stream: the same
// digest. Dropped unfinished, it stops.
TEST(Md5, WorkerDigestsLikeTheStream) {
    std::string whole(40 << 20, '\0');
    for (std::size_t i = 0; i < whole.size(); ++i) whole[i] = static_cast<char>(i * 131 % 251);
    Md5Stream start;
    start.update(std::string_view(whole).substr(0, 3));
    Md5Worker worker(std::move(start));
    for (std::size_t at = 3; at < whole.size(); at += 1 << 20)
        worker.update(std::string_view(whole).substr(at, 1 << 20));
    EXPECT_EQ(worker.finish_hex(), str_md5(whole));
    EXPECT_EQ(Md5Worker().finish_hex(), str_md5(""));
    Md5Worker dropped;
    dropped.update("abc");
}

// Sizes around the read block and empty: the digest must not depend on how it is read.
TEST(Md5, FileDigestAgreesWithMd5sum) {
    const auto path = std::filesystem::temp_directory_path() / ("ds_md5_" + std::to_string(::getpid()));
    for (size_t size : {size_t{0}, size_t{4095}, size_t{262144}, size_t{262145 * 3 + 7}}) {
        {
            std::ofstream out(path, std::ios::binary);
            for (size_t i = 0; i < size; ++i) out.put(static_cast<char>(i * 131 % 251));
        }
        FILE* pipe = ::popen(("md5sum '" + path.string() + "'").c_str(), "r");
        char reference[33] = {};
        ASSERT_EQ(std::fread(reference, 1, 32, pipe), 32u);
        ::pclose(pipe);
        EXPECT_EQ(get_file_md5(path), reference) << size;
    }
    std::filesystem::remove(path);
    try {
        get_file_md5("/nonexistent/f");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "[Errno 2] No such file or directory: '/nonexistent/f'");
    }
}

}  // namespace
}  // namespace ds::util
