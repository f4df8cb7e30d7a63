/*
 * Expands sources into a list of named files, each with an absolute local path. Every source is
 * tried as a regular file first and as a glob pattern second, and directories among the matches
 * are walked recursively. Both public forms share this expansion and differ only in whether a name
 * is supplied.
 */
#include "staging/logic_file_entries.h"

#include <sys/stat.h>

#include <optional>

#include "core/console.h"
#include "util/file_walk.h"
#include "util/glob.h"
#include "util/text_trim.h"

namespace ds::staging {
namespace {

bool is_regular(const std::string& p) {
    // stat follows symbolic links, so a link to a regular file counts as one.
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_dir(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void expand(FileEntries& out, const std::string& source, const std::optional<std::string>& given_name,
            const std::string& target) {
    std::string abs = util::absolute_path(source);
    // Tested before globbing, so an existing file whose name contains pattern characters is taken
    // literally. This is also the only branch that uses given_name; glob matches keep their own
    // names.
    if (is_regular(abs)) {
        out.put({abs, util::join_path(target, given_name ? *given_name : util::base_name(abs)), ""});
        return;
    }
    auto matches = util::glob_paths(abs);
    if (matches.empty()) {
        print_log("路径不存在:" + source);
        // A source without matches is reported and skipped; the remaining sources are still
        // expanded.
        return;
    }
    for (const auto& raw : matches) {
        std::string m = util::absolute_path(raw);
        if (!is_dir(m)) {
            out.put({m, util::join_path(target, util::base_name(m)), ""});
            continue;
        }
        std::vector<std::string> links;
        auto files = util::list_files_recursive(m, links);
        std::string parent = util::dir_name(m);
        for (const auto& f : files) {
            // The directory's own name stays in the result: for m "/d/raw" and file
            // "/d/raw/a/b.wav" the parent is "/d", three characters are cut and "raw/a/b.wav"
            // remains. A parent of "/" already ends in the slash, so only one is cut.
            std::string rel = f.substr(parent == "/" ? 1 : parent.size() + 1);
            out.put({f, util::trim(util::join_path(target, rel), "/"), util::containing_dir(links, f)});
        }
    }
}

}  // namespace

void FileEntries::put(FileEntry entry) {
    auto it = index_.find(entry.name);
    if (it != index_.end()) {
        // The slot and its index stay the same, so index_ needs no update.
        entries_[it->second] = std::move(entry);
        return;
    }
    // Must run before the push_back: size() is the new entry's position only until then, and the
    // move empties entry.name.
    index_.emplace(entry.name, entries_.size());
    entries_.push_back(std::move(entry));
}

FileEntries get_recursion_paths(const std::vector<std::string>& sources, const std::string& target_path) {
    FileEntries out;
    std::string target = util::trim(target_path, "/");
    for (const auto& s : sources) expand(out, s, std::nullopt, target);
    return out;
}

FileEntries get_recursion_paths(const std::vector<std::pair<std::string, std::string>>& sources,
                                const std::string& target_path) {
    FileEntries out;
    std::string target = util::trim(target_path, "/");
    for (const auto& [path, name] : sources) expand(out, path, name, target);
    return out;
}

}  // namespace ds::staging
