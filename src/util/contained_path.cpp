/*
 * Two guards for writing below a root directory. Both compare paths part by part, not as text. One
 * only answers; the other walks down from the root, makes what is missing and replaces links that
 * lead out.
 */
#include "util/contained_path.h"

#include <system_error>

namespace ds::util {

namespace fs = std::filesystem;

namespace {

// Both paths must be resolved already. The root itself gives ".", which passes; /a/bc against /a
// gives ../bc, which does not.
bool at_or_below(const fs::path& inner, const fs::path& root) {
    auto rel = inner.lexically_relative(root);
    return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

bool stays_inside(const fs::path& root, const fs::path& path) {
    std::error_code ec;
    fs::path real_root = fs::weakly_canonical(root, ec);
    if (ec) return false;
    fs::path dir = fs::weakly_canonical(path.parent_path(), ec);
    if (ec || !at_or_below(dir, real_root)) return false;
    // An entry that does not exist yet is no link and passes.
    return !fs::is_symlink(path, ec);
}

std::vector<fs::path> make_dirs_inside(const fs::path& root, const fs::path& dir) {
    std::vector<fs::path> replaced;
    fs::path rel = dir.lexically_normal().lexically_relative(root.lexically_normal());
    if (rel.empty() || *rel.begin() == "..")
        throw fs::filesystem_error("not below the root", dir, std::make_error_code(std::errc::invalid_argument));
    fs::path real_root = fs::weakly_canonical(root);
    fs::path at = root;
    for (const auto& part : rel) {
        if (part == ".") continue;
        at /= part;
        auto status = fs::symlink_status(at);
        if (fs::is_symlink(status)) {
            std::error_code ec;
            fs::path target = fs::canonical(at, ec);
            if (!ec && fs::is_directory(target) && at_or_below(target, real_root)) continue;
            fs::remove(at);
            replaced.push_back(at);
            // The link is gone, so its old status must not keep create_directory from running.
            status = fs::file_status(fs::file_type::not_found);
        }
        if (!fs::exists(status)) fs::create_directory(at);
        else if (!fs::is_directory(status))
            throw fs::filesystem_error("not a directory", at, std::make_error_code(std::errc::not_a_directory));
    }
    return replaced;
}

}  // namespace ds::util
