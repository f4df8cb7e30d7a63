/*
 * Turns dataset names and relative paths into locations on disk. Names and paths are checked as
 * text before a path is returned, and a refused one throws; only create_storage_tree() touches the
 * disk.
 */
#include "storage_tree.h"

#include <stdexcept>

namespace ds::platform {

StoragePaths storage_paths(const std::filesystem::path& storage_root, const std::string& ds_name) {
    check_storage_name(ds_name);
    StoragePaths p;
    p.ds_path = storage_root / ds_name;
    p.raws = p.ds_path / "raws";
    p.extras = p.ds_path / "extras";
    p.sample_files = p.ds_path / "sample_files";
    return p;
}

bool has_control_characters(std::string_view text) {
    for (char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would count as below
        // 0x20 without the cast.
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) return true;
    }
    return false;
}

void check_storage_name(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos || has_control_characters(name))
        throw std::invalid_argument("非法的名称: " + name);
}

std::filesystem::path contained_path(const std::filesystem::path& base, const std::string& relative) {
    if (relative.empty() || relative.front() == '/' || has_control_characters(relative))
        throw std::invalid_argument("非法的路径: " + relative);
    std::filesystem::path rel(relative);
    std::filesystem::path out = base;
    for (const auto& part : rel) {
        std::string s = part.string();
        // Skipping these parts makes "a/./b/" resolve to base/a/b.
        if (s.empty() || s == ".") continue;
        if (s == "..") throw std::invalid_argument("非法的路径: " + relative);
        out /= part;
    }
    // A path of nothing but skipped parts, such as ".", would name the base itself.
    if (out == base) throw std::invalid_argument("非法的路径: " + relative);
    return out;
}

void create_storage_tree(const StoragePaths& paths) {
    // Missing parents are made as well, and directories already there are no error.
    std::filesystem::create_directories(paths.raws);
    std::filesystem::create_directories(paths.extras);
    std::filesystem::create_directories(paths.sample_files);
}

}  // namespace ds::platform
