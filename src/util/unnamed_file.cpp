#include "util/unnamed_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace ds::util {
namespace {

// The file is linked in through its name below /proc; without /proc it would never get one.
bool can_link_unnamed() {
    static const bool available = ::access("/proc/self/fd", X_OK) == 0;
    return available;
}

}  // namespace

int open_unnamed_file(const std::string& dir, unsigned mode) {
    if (!can_link_unnamed()) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return ::open(dir.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, mode);
}

bool link_unnamed_file(int fd, const std::string& path) {
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace ds::util
