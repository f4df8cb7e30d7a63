#pragma once
// Whole-file reads and writes for test fixtures and assertions.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace ds::test {

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces the file, creating its directory first.
inline void write_text(const std::filesystem::path& path, const std::string& text) {
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace ds::test
