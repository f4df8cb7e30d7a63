#include "util/write_fully.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ds::util {
namespace {

// A write of 2 MiB or more into a file is given page-cache pages in 2 MiB blocks, and on a
// virtual machine whose host takes freed memory back, providing those costs ten times what the
// same bytes cost in smaller pieces (1 GiB into a new file: 2.3 s against 0.17 s). A call per
// MiB costs nothing measurable anywhere else.
constexpr size_t kLargestWrite = 1U << 20;

}  // namespace

int write_fully(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, std::min(bytes.size() - done, kLargestWrite));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        done += static_cast<size_t>(n);
    }
    return 0;
}

}  // namespace ds::util
