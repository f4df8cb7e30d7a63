/*
 * Sends patterned bytes through write_fully into a file and a pipe and compares what arrives, then
 * checks that a descriptor not open for writing yields the error number as the return value, where
 * success gives 0.
 */
#include "util/write_fully.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "support/test_dir.h"
#include "support/text_files.h"

namespace ds::util {
namespace {

// Bytes of a buffer several times the largest single write, in a pattern that shows a piece
// written twice, skipped or out of order.
std::string patterned(std::size_t size) {
    std::string bytes(size, '\0');
    // i / 4096 shifts the pattern by one per 4096-byte block: byte 0 is 0, byte 4096 is 1. Without
    // it the bytes would repeat every 256, and swapped blocks would compare equal.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 4096) & 0xff);
    return bytes;
}

TEST(WriteFully, ALargeBufferLandsWholeAndInOrder) {
    const std::string bytes = patterned((5U << 20) + 3);
    auto file = test::fresh_test_dir("ds_write_fully") / "out";
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write_fully(fd, bytes), 0);
    ::close(fd);
    EXPECT_EQ(test::read_text(file), bytes);
}

TEST(WriteFully, ShortWritesToAPipeAreResumed) {
    const std::string bytes = patterned((3U << 20) + 17);  // far beyond a pipe's capacity
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    std::string received;
    // Must drain while the main thread writes: a full pipe blocks the writer, so reading
    // afterwards would deadlock.
    std::thread reader([&] {
        char buf[8192];
        ssize_t n;
        while ((n = ::read(pipe_fds[0], buf, sizeof buf)) > 0) received.append(buf, static_cast<std::size_t>(n));
    });
    EXPECT_EQ(write_fully(pipe_fds[1], bytes), 0);
    ::close(pipe_fds[1]);
    // The write end has to be closed first, since read returns 0 only then. After the join,
    // received is no longer shared.
    reader.join();
    ::close(pipe_fds[0]);
    EXPECT_EQ(received, bytes);
}

TEST(WriteFully, AFailedWriteGivesItsErrno) {
    auto file = test::fresh_test_dir("ds_write_fully") / "read-only";
    test::write_text(file, "x");
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write_fully(fd, "bytes"), EBADF);
    ::close(fd);
}

}  // namespace
}  // namespace ds::util
