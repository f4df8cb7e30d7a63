#include "served_file.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "storage_tree.h"

namespace ds::platform {
namespace {

// Non-blocking, so that a FIFO someone left in the storage never stalls the connection; the
// file type is checked right after opening.
constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

std::optional<ServedFile> regular_file(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    return ServedFile(fd, static_cast<std::uintmax_t>(st.st_size));
}

}  // namespace

ServedFile& ServedFile::operator=(ServedFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        size_ = other.size_;
        other.fd_ = -1;
    }
    return *this;
}

ServedFile::~ServedFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::string ServedFile::read_at(std::uintmax_t offset, std::size_t count) const {
    std::string out(count, '\0');
    std::size_t filled = 0;
    while (filled < count) {
        ssize_t n = ::pread(fd_, out.data() + filled, count - filled, static_cast<off_t>(offset + filled));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // shrank since it was opened, or cannot be read: the file ends early
        filled += static_cast<std::size_t>(n);
    }
    out.resize(filled);
    return out;
}

ServedRoot::~ServedRoot() {
    if (root_fd_ >= 0) ::close(root_fd_);
}

std::optional<ServedFile> ServedRoot::open(const std::string& name) {
    if (has_control_characters(name)) return std::nullopt;
    // Names the listing gave out start with the root as it was written: those are resolved by
    // the kernel below the root's directory, in one call. Anything else, or what that call
    // cannot decide (links that leave and come back, an older kernel), is resolved in full.
    const std::string& root = root_.native();
    if (!root.empty() && name.size() > root.size() + 1 && name.compare(0, root.size(), root) == 0 &&
        name[root.size()] == '/') {
        bool decided = false;
        auto file = open_beneath(name.substr(root.size() + 1), decided);
        if (decided) return file;
    }
    return open_resolved(name);
}

std::optional<ServedFile> ServedRoot::open_beneath(const std::string& relative, bool& decided) {
    if (!root_opened_) {
        root_opened_ = true;
        root_fd_ = ::open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (root_fd_ < 0) return std::nullopt;
    open_how how{};
    how.flags = static_cast<std::uint64_t>(kOpenFlags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long fd = ::syscall(SYS_openat2, root_fd_, relative.c_str(), &how, sizeof how);
    if (fd >= 0) {
        decided = true;
        return regular_file(static_cast<int>(fd));
    }
    // Missing is missing either way; everything else goes the long way.
    decided = errno == ENOENT || errno == ENOTDIR;
    return std::nullopt;
}

std::optional<ServedFile> ServedRoot::open_resolved(const std::string& name) {
    std::error_code ec;
    if (real_root_.empty()) real_root_ = std::filesystem::weakly_canonical(root_, ec);
    if (ec || real_root_.empty()) return std::nullopt;
    auto real = std::filesystem::weakly_canonical(name, ec);
    if (ec || real.empty()) return std::nullopt;
    auto rel = real.lexically_relative(real_root_);
    if (rel.empty() || rel.native().rfind("..", 0) == 0) return std::nullopt;
    int fd = ::open(real.c_str(), kOpenFlags | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    return regular_file(fd);
}

}  // namespace ds::platform
