#pragma once
// Keeping writes below a root directory: symbolic links on the way that lead out of it are
// never written through.
#include <filesystem>
#include <vector>

namespace ds::util {

// True when path's directory, links resolved, lies at or below root (links resolved) and path
// itself is no symbolic link: writing to path then changes nothing outside root.
bool stays_inside(const std::filesystem::path& root, const std::filesystem::path& path);

// Makes dir and its missing parents below root. A symbolic link on the way that leads out of
// root (or nowhere) is removed, never its target, and a real directory made in its place; the
// replaced links are returned. Throws std::filesystem::filesystem_error when a part cannot be
// made or an entry on the way is no directory; dir must lie lexically below root.
std::vector<std::filesystem::path> make_dirs_inside(const std::filesystem::path& root,
                                                    const std::filesystem::path& dir);

}  // namespace ds::util
