/*
 * Writes text to change files under a lock chosen by path. Both public functions share one routine
 * and differ only in the open flag, which either appends or truncates. The lock is held from open
 * to close, so threads of this process that use the same path text do not interleave.
 */
#include "staging/raw_data_append.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "app/ds_error.h"

namespace ds::staging {
namespace {

// Each mutex sits behind a pointer and is never removed, so the reference stays valid after the
// table's own lock is released.
std::mutex& lock_for(const std::string& path) {
    static std::mutex table_mutex;
    static std::map<std::string, std::unique_ptr<std::mutex>> table;
    std::lock_guard<std::mutex> g(table_mutex);
    auto& m = table[path];
    if (!m) m = std::make_unique<std::mutex>();
    return *m;
}

void write_all(int fd, const std::string& path, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // The error text is taken before close, which may change errno. The descriptor is
            // closed here, so the caller must not close it again.
            std::string err = std::strerror(errno);
            ::close(fd);
            throw DsError("文件写入失败:" + path + " " + err);
        }
        done += static_cast<size_t>(n);
    }
}

void write_with_flags(const std::string& path, const std::string& text, int flags) {
    std::lock_guard<std::mutex> g(lock_for(path));
    int fd = ::open(path.c_str(), flags | O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw DsError("文件写入失败:" + path + " " + std::strerror(errno));
    write_all(fd, path, text);
    if (::close(fd) != 0) throw DsError("文件写入失败:" + path);
}

}  // namespace

void append_whole_lines(const std::string& path, const std::string& text) {
    write_with_flags(path, text, O_APPEND);
}

void rewrite_file(const std::string& path, const std::string& text) { write_with_flags(path, text, O_TRUNC); }

}  // namespace ds::staging
