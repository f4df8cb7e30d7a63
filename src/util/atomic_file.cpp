/*
 * Replaces files by writing a hidden temporary file next to the target, syncing it and renaming it
 * over the target, which POSIX does atomically within a file system. AtomicFileWriter takes these
 * steps through write, finish and commit, in that order, and its destructor removes the temporary
 * file if the rename was not reached. Failed system calls surface as exceptions carrying the errno
 * text.
 */
#include "util/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "util/uuid.h"
#include "util/write_fully.h"

namespace ds::util {
namespace {

const std::string kTempMark = ".tmp-";

[[noreturn]] void fail(int error, const std::string& path) {
    throw std::runtime_error("[Errno " + std::to_string(error) + "] " + std::strerror(error) + ": '" + path + "'");
}

std::string parent_of(const std::string& path) {
    std::string dir = std::filesystem::path(path).parent_path().string();
    return dir.empty() ? "." : dir;
}

// The file a write lands in: a symbolic link is followed to its final target.
std::string write_target(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) return path;
    std::filesystem::path target = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : target.string();
}

void write_all(int fd, std::string_view bytes, const std::string& path) {
    if (int error = write_fully(fd, bytes)) fail(error, path);
}

}  // namespace

bool is_atomic_temp_name(const std::string& file_name) {
    // For "a.json" the writer uses ".a.json.tmp-" plus a UUID; both the leading dot and the mark
    // are required.
    return file_name.size() > 1 && file_name[0] == '.' && file_name.find(kTempMark) != std::string::npos;
}

void fsync_directory(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fail(errno, dir);
    int rc = ::fsync(fd);
    // Saved at once, because close() may overwrite errno.
    int error = errno;
    ::close(fd);
    // Some file systems cannot sync a directory; the rename itself has still happened.
    if (rc != 0 && error != EINVAL && error != EROFS) fail(error, dir);
}

void fsync_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A file that does not exist counts as having nothing to sync.
        if (errno == ENOENT) return;
        fail(errno, path);
    }
    int rc = ::fsync(fd);
    int error = errno;
    ::close(fd);
    if (rc != 0 && error != EINVAL && error != EROFS) fail(error, path);
}

AtomicFileWriter::AtomicFileWriter(const std::string& path) : path_(write_target(path)) {
    std::filesystem::path p(path_);
    temp_ = (p.parent_path() / ("." + p.filename().string() + kTempMark + uuid4_text())).string();
    // O_EXCL makes an existing file of that name an error instead of writing into it.
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ < 0) fail(errno, path_);
}

AtomicFileWriter::~AtomicFileWriter() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(temp_.c_str());
}

void AtomicFileWriter::write(std::string_view bytes) {
    if (finished_) throw std::logic_error("write after finish: " + path_);
    write_all(fd_, bytes, path_);
}

void AtomicFileWriter::finish() {
    if (finished_) return;
    // Must precede the rename, or a crash could leave the final name pointing at content that
    // never reached the disk.
    if (::fsync(fd_) != 0) fail(errno, path_);
    int rc = ::close(fd_);
    // Cleared even if close() failed, so the destructor cannot close a number that may have been
    // reused.
    fd_ = -1;
    if (rc != 0) fail(errno, path_);
    finished_ = true;
}

void AtomicFileWriter::commit() {
    finish();
    if (::rename(temp_.c_str(), path_.c_str()) != 0) fail(errno, path_);
    // Set before the directory sync: if that throws, the new content is already in place and there
    // is no temporary file to remove.
    committed_ = true;
    fsync_directory(parent_of(path_));
}

void write_file_atomic(const std::string& path, std::string_view bytes) {
    AtomicFileWriter writer(path);
    writer.write(bytes);
    writer.commit();
}

}  // namespace ds::util
