/*
 * Renders records as JSON lines in memory, then either replaces the target file whole or appends
 * to it in binary mode.
 */
#include "util/chunking.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "util/atomic_file.h"

namespace ds::util {
namespace {

[[noreturn]] void fail(int error, const std::string& path) {
    throw std::runtime_error("[Errno " + std::to_string(error) + "] " + std::strerror(error) + ": '" + path + "'");
}

}  // namespace

void write_to_file(const std::vector<Json>& arr, const std::string& path, bool clear) {
    std::string text;
    for (const auto& item : arr) text += json_line(item);
    // A cleared file is replaced whole, so no reader ever sees it half-written.
    if (clear) return write_file_atomic(path, text);
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) fail(errno, path);
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    int error = errno;
    // fclose() flushes what is still buffered, so a full disk may show up only here. An earlier
    // write error takes precedence and keeps its own errno.
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) fail(error, path);
}

}  // namespace ds::util
