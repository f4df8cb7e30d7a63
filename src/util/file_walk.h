#pragma once
// Recursive listing of a directory tree that follows symbolic links to directories.
#include <string>
#include <vector>

namespace ds::util {

// Every non-directory entry below dir (paths as walked, links not resolved), in the
// order the directory listings give them. Each directory reached through a symbolic
// link is appended to link_dirs (once). A directory that is already open further up
// the walk (a link loop) is not entered again, so loops end.
std::vector<std::string> list_files_recursive(const std::string& dir, std::vector<std::string>& link_dirs);

// The deepest directory of dirs that contains path (path begins with it and "/"), or
// empty when none does.
std::string containing_dir(const std::vector<std::string>& dirs, const std::string& path);

// Lexically normal absolute form of path (no symbolic links resolved), without a
// trailing "/" except for the root.
std::string absolute_path(const std::string& path);

// a + "/" + b; either side empty gives the other.
std::string join_path(const std::string& a, const std::string& b);

// Part after the last "/" (the whole text without one).
std::string base_name(const std::string& path);

// Part before the last "/" (empty without one; "/" for a file in the root).
std::string dir_name(const std::string& path);

}  // namespace ds::util
