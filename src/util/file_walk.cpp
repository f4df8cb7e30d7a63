/*
 * Lists a tree through the POSIX directory calls and holds small helpers that treat paths as text.
 * The listing recurses depth first and shares three lists by reference: the files found, the
 * directories reached through links, and the chain of directories now being walked, which stops
 * link loops. Of the helpers, only absolute_path asks the system for something, the current
 * directory.
 */
#include "util/file_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <utility>

namespace ds::util {
namespace {

using DirId = std::pair<dev_t, ino_t>;

void walk(const std::string& dir, std::vector<DirId>& open_dirs, std::vector<std::string>& link_dirs,
          std::vector<std::string>& files) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    // All names are read before the first descent, so the walk holds one directory handle at most,
    // however deep the tree.
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(std::move(n));
    }
    ::closedir(d);
    for (const auto& n : names) {
        std::string child = dir == "/" ? "/" + n : dir + "/" + n;
        struct stat st {};
        // stat follows links, so a link to a directory goes on to the descent below.
        if (::stat(child.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            files.push_back(child);  // files, links to files, broken links
            continue;
        }
        struct stat lst {};
        if (::lstat(child.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode) &&
            std::find(link_dirs.begin(), link_dirs.end(), child) == link_dirs.end()) {
            link_dirs.push_back(child);
        }
        // Device and inode identify the directory whatever path led to it. Ids are popped on
        // return, so two links side by side to one directory are both walked.
        DirId id{st.st_dev, st.st_ino};
        if (std::find(open_dirs.begin(), open_dirs.end(), id) != open_dirs.end()) continue;  // loop
        open_dirs.push_back(id);
        walk(child, open_dirs, link_dirs, files);
        open_dirs.pop_back();
    }
}

}  // namespace

std::vector<std::string> list_files_recursive(const std::string& dir, std::vector<std::string>& link_dirs) {
    std::vector<std::string> files;
    std::vector<DirId> open_dirs;
    struct stat st {};
    // The start counts as open too, so a link back to it is not entered.
    if (::stat(dir.c_str(), &st) == 0) open_dirs.push_back({st.st_dev, st.st_ino});
    walk(dir, open_dirs, link_dirs, files);
    return files;
}

std::string containing_dir(const std::vector<std::string>& dirs, const std::string& path) {
    std::string best;
    for (const auto& d : dirs) {
        // The "/" test keeps /a/b from claiming /a/bc.
        if (path.size() > d.size() && path.compare(0, d.size(), d) == 0 && path[d.size()] == '/' &&
            d.size() > best.size()) {
            best = d;
        }
    }
    return best;
}

std::string absolute_path(const std::string& path) {
    std::filesystem::path p(path);
    if (p.is_relative()) p = std::filesystem::current_path() / p;
    std::string out = p.lexically_normal().string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

std::string join_path(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    // An absolute b replaces a instead of being appended.
    if (b.front() == '/') return b;
    return a.back() == '/' ? a + b : a + "/" + b;
}

std::string base_name(const std::string& path) {
    // A path ending in "/" gives empty text.
    size_t k = path.rfind('/');
    return k == std::string::npos ? path : path.substr(k + 1);
}

std::string dir_name(const std::string& path) {
    size_t k = path.rfind('/');
    if (k == std::string::npos) return "";
    if (k == 0) return "/";
    return path.substr(0, k);
}

}  // namespace ds::util
