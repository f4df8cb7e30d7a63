/*
 * Repeats write from the first unwritten byte until none are left; empty input returns 0 without a
 * system call.
 */
#include "util/write_fully.h"

#include <unistd.h>

#include <cerrno>

namespace ds::util {

int write_fully(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // Interrupted before any byte was taken, so the same range is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        done += static_cast<size_t>(n);
    }
    return 0;
}

}  // namespace ds::util
