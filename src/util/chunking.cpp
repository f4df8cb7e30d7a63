#include "util/chunking.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace ds::util {
namespace {

[[noreturn]] void fail(int error, const std::string& path) {
    throw std::runtime_error("[Errno " + std::to_string(error) + "] " + std::strerror(error) + ": '" + path + "'");
}

}  // namespace

void write_to_file(const std::vector<Json>& arr, const std::string& path, bool clear) {
    if (clear) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
    std::string text;
    for (const auto& item : arr) text += json_line(item);
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) fail(errno, path);
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    int error = errno;
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) fail(error, path);
}

}  // namespace ds::util
