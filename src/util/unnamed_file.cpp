#include "util/unnamed_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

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
    // Straight from the descriptor where the kernel lets the process that opened the file do so
    // (it spares a lookup below /proc); older kernels allow that only to privileged processes
    // and answer ENOENT, which a missing directory gives as well: then the long way.
    if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT && errno != EPERM) return false;
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

std::error_code link_unnamed_file_over(int fd, const std::string& path) {
    bool linked = link_unnamed_file(fd, path);
    if (!linked && errno == EEXIST && ::unlink(path.c_str()) == 0) linked = link_unnamed_file(fd, path);
    return linked ? std::error_code() : std::error_code(errno, std::generic_category());
}

std::error_code place_unnamed_file(int fd, const std::string& path, const std::string& spare) {
    if (link_unnamed_file(fd, path)) return {};
    if (errno != EEXIST) return {errno, std::generic_category()};
    if (auto ec = link_unnamed_file_over(fd, spare)) return ec;
    if (std::rename(spare.c_str(), path.c_str()) != 0) return {errno, std::generic_category()};
    return {};
}

}  // namespace ds::util
