#include "sync/file_pull_part.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "util/unnamed_file.h"
#include "util/write_fully.h"

namespace ds::sync {
namespace {

std::runtime_error io_error(const std::string& path, int err) {
    return std::runtime_error("[Errno " + std::to_string(err) + "] " + std::strerror(err) + ": '" + path + "'");
}

std::string directory_of(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

std::string part_path_of(const std::string& local) {
    auto slash = local.rfind('/');
    if (slash == std::string::npos) return "." + local + ".part";
    return local.substr(0, slash + 1) + "." + local.substr(slash + 1) + ".part";
}

PartFile::PartFile(std::string path, long long offset, bool hash, long long final_size)
    : path_(std::move(path)), size_(offset) {
    if (offset == 0 && final_size <= kUnnamedUpTo) {
        fd_ = util::open_unnamed_file(directory_of(path_), 0666);
        unnamed_ = fd_ >= 0;  // without unnamed files, the part file is written by name
    }
    struct stat st {};
    int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | (offset == 0 ? O_CREAT | O_TRUNC : 0);
    if (fd_ < 0) fd_ = ::open(path_.c_str(), flags, 0666);
    // A link in the part file's place is removed, never written through.
    if (fd_ < 0 && errno == ELOOP && ::lstat(path_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        ::unlink(path_.c_str());
        fd_ = ::open(path_.c_str(), flags, 0666);
    }
    if (fd_ < 0) throw io_error(path_, errno);
    // A file created or emptied by this open is known to be empty; only a resumed one is looked at.
    if (offset > 0 && ::fstat(fd_, &st) != 0) throw io_error(path_, errno);
    if (offset > 0 && (!S_ISREG(st.st_mode) || st.st_size != offset)) {
        ::close(fd_);
        fd_ = -1;
        throw std::runtime_error("文件大小已改变：" + path_);
    }
    if (!hash) return;
    try {
        util::Md5Stream present;
        if (offset > 0) present.update_from_file(path_, offset);
        if (final_size - offset > kOwnThreadFrom) md5_worker_ = std::make_unique<util::Md5Worker>(std::move(present));
        else md5_ = std::make_unique<util::Md5Stream>(std::move(present));
    } catch (...) {
        ::close(fd_);  // no destructor runs for a constructor that throws
        fd_ = -1;
        throw;
    }
}

// Bytes cut short stay as the part file, whichever way they were written.
PartFile::~PartFile() {
    if (unnamed_ && fd_ >= 0) keep_at_part_name();
    if (fd_ >= 0) ::close(fd_);
}

// Links the unnamed file in at the part file's name, over whatever is there, and closes it.
void PartFile::keep_at_part_name() {
    util::link_unnamed_file_over(fd_, path_);  // nothing left to tell a failure to
    ::close(fd_);
    fd_ = -1;
    unnamed_ = false;
}

// A file not placed stays open, unnamed: the destructor keeps its bytes at the part file's name.
std::error_code PartFile::place(const std::string& final_path) {
    std::error_code ec;
    if (!unnamed_) {
        std::filesystem::rename(path_, final_path, ec);
        return ec;
    }
    if ((ec = util::place_unnamed_file(fd_, final_path, path_))) return ec;
    int fd = fd_;
    fd_ = -1;
    unnamed_ = false;
    if (::close(fd) == 0) return {};
    ec = last_error();
    ::unlink(final_path.c_str());
    return ec;
}

void PartFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!unnamed_) ::unlink(path_.c_str());
    unnamed_ = false;
}

void PartFile::append(std::string_view bytes) {
    if (fd_ < 0) throw io_error(path_, EBADF);
    if (md5_) md5_->update(bytes);
    if (md5_worker_) md5_worker_->update(bytes);
    if (int error = util::write_fully(fd_, bytes)) throw io_error(path_, error);
    size_ += static_cast<long long>(bytes.size());
}

// No fsync per file: it would cost a journal commit for each of many small files, and a file that
// a system crash leaves shorter than listed is resumed by the next run.
std::string PartFile::finish() {
    if (fd_ < 0) throw io_error(path_, EBADF);
    if (!unnamed_) {
        int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) throw io_error(path_, errno);
    }
    if (md5_worker_) return md5_worker_->finish_hex();
    return md5_ ? md5_->finish_hex() : std::string();
}

}  // namespace ds::sync
