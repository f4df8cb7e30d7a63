/*
 * Decides whether a path belongs to mounted storage, even when the path itself does not exist yet.
 * is_mounted reads the kernel's table afresh on each call, parse_mount_points reduces it to
 * decoded mount points, and is_mounted_among compares them with the nearest existing ancestor that
 * resolve_parent_path finds. If the table cannot be read the list is empty, and only an existing
 * path gives true.
 */
#include "workspace/mount_table.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace ds::workspace {
namespace {

// "\040" and the like stand for blanks, tabs and backslashes in mount table fields.
std::string unescape(std::string_view field) {
    auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) &&
            octal(field[i + 3])) {
            // For "\040" this is 0*64 + 4*8 + 0 = 32, a blank; an incomplete sequence is copied as
            // it stands.
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

bool excluded(const std::string& mount_point) {
    for (const char* prefix : {"/proc", "/sys", "/dev", "/run"})
        if (mount_point.starts_with(prefix)) return true;
    return false;
}

std::string expand_home(const std::string& path) {
    // Only "~" and "~/..." are expanded; "~other/x" is left unchanged, as is any path when HOME is
    // not set.
    if (path.empty() || path[0] != '~' || (path.size() > 1 && path[1] != '/')) return path;
    const char* home = std::getenv("HOME");
    return home ? std::string(home) + path.substr(1) : path;
}

}  // namespace

std::vector<std::string> parse_mount_points(std::string_view table) {
    std::vector<std::string> points;
    std::istringstream lines{std::string(table)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string device, mount_point;
        if (!(fields >> device >> mount_point)) continue;
        mount_point = unescape(mount_point);
        if (!excluded(mount_point)) points.push_back(mount_point);
    }
    return points;
}

std::string resolve_parent_path(const std::string& path) {
    fs::path current = fs::absolute(path).lexically_normal();
    fs::path walk = current;
    while (!walk.empty() && walk != walk.root_path()) {
        std::error_code ec;
        // canonical resolves symbolic links, so that the result can be compared with the real
        // paths in the mount table.
        if (fs::exists(walk, ec)) return fs::canonical(walk).string();
        walk = walk.parent_path();
    }
    return current.string();
}

bool is_mounted_among(const std::string& path, const std::vector<std::string>& mount_points) {
    if (path.empty()) return false;
    try {
        fs::path absolute = fs::absolute(expand_home(path)).lexically_normal();
        if (fs::exists(absolute)) return true;
        std::string parent = resolve_parent_path(absolute.string());
        // The added "/" keeps "/mnt/ab" from matching the mount point "/mnt/a". For a root mount
        // it makes "//", so lying on the root file system alone does not count.
        for (const auto& point : mount_points)
            if (parent == point || parent.starts_with(point + "/")) return true;
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

bool is_mounted(const std::string& path) {
    std::ifstream in("/proc/self/mounts");
    std::stringstream table;
    table << in.rdbuf();
    return is_mounted_among(path, parse_mount_points(table.str()));
}

}  // namespace ds::workspace
