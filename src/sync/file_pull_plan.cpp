/*
 * Compares each listed file with what the workspace holds and answers whether to fetch it, and
 * from which byte, or to leave it. The directory is made and its names are read first; a file
 * absent from that name set is fetched at once, and others are judged by type, size and, for a
 * full-length part file, md5. Planning also changes the disk: it makes directories, renames files
 * between part and final name, and removes stale part files.
 */
#include "sync/file_pull_plan.h"

#include <dirent.h>

#include <filesystem>
#include <system_error>

#include "core/console.h"
#include "sync/file_pull_part.h"
#include "sync/file_pull_paths.h"
#include "util/contained_path.h"
#include "util/md5.h"

namespace ds::sync {

namespace fs = std::filesystem;

namespace {

PlannedFile failed(PullFile file, const std::string& what) {
    error_log("无法下载文件 " + file.name + "：" + what);
    return {PlanStep::Failed, std::move(file)};
}

// Without a listed md5 the size alone decides. A part file that cannot be hashed counts as a
// mismatch, so it is dropped and fetched anew.
bool part_matches(const PullFile& file) {
    if (!file.md5) return true;
    try {
        return util::get_file_md5(file.part) == *file.md5;
    } catch (const std::exception&) {
        return false;
    }
}

// A directory's names, or none when it cannot be read or holds more than `limit`.
std::optional<std::unordered_set<std::string>> read_names(const std::string& dir, std::size_t limit) {
    DIR* handle = ::opendir(dir.c_str());
    if (!handle) return std::nullopt;
    std::unordered_set<std::string> names;
    // An entry is read before the count is tested, so a directory holding exactly `limit` names is
    // still returned whole; "." and ".." count too.
    const dirent* entry = nullptr;
    while ((entry = ::readdir(handle)) && names.size() < limit) names.emplace(entry->d_name);
    ::closedir(handle);
    if (entry) return std::nullopt;  // stopped at the limit
    return names;
}

}  // namespace

PlannedFile plan_pull_file(const ListedFile& listed, const std::string& ds_name, const std::string& cwd) {
    return PullPlanner(ds_name, cwd).plan(listed);
}

PlannedFile PullPlanner::plan(const ListedFile& listed) {
    PullFile file;
    file.name = listed.name;
    file.md5 = listed.md5;
    auto local = get_download_file_name(listed.name, ds_name_, cwd_);
    if (!local) {
        error_log("文件路径不在数据集目录下，不下载：" + listed.name);
        return {PlanStep::Unplaced, std::move(file)};
    }
    file.local = *local;
    file.part = part_path_of(file.local);
    fs::path local_path(file.local);
    fs::path dir = local_path.parent_path();
    // Only a directory that was made without an error gets an entry here, so after a failure the
    // next file in it tries again.
    auto ready = ready_dirs_.find(dir.native());
    if (ready == ready_dirs_.end()) {
        try {
            for (const auto& link : util::make_dirs_inside(fs::path(cwd_) / ds_name_, dir))
                print_log("链接 " + link.string() + " 指向数据集目录之外，已替换为本地目录");
        } catch (const fs::filesystem_error& e) {
            return failed(std::move(file), e.path1().string() + " " + e.code().message());
        }
        ready = ready_dirs_.emplace(dir.native(), read_names(dir.native(), kNamesKept)).first;
    }
    // Without a name set the file is looked up on disk below, as is one whose final or part name
    // is in the set.
    if (auto& names = ready->second) {
        std::string name = local_path.filename().native();
        std::string part_name = fs::path(file.part).filename().native();
        if (!names->count(name) && !names->count(part_name)) {
            // Taken from here on: the same name listed again is looked up.
            names->insert(std::move(name));
            names->insert(std::move(part_name));
            return {PlanStep::Fetch, std::move(file)};
        }
    }

    // symlink_status looks at a link itself, so a link at the final name never passes for a
    // finished file.
    std::error_code ec;
    auto final_status = fs::symlink_status(file.local, ec);
    auto part_status = fs::symlink_status(file.part, ec);
    if (fs::is_directory(final_status) || fs::is_directory(part_status))
        return failed(std::move(file), "同名目录已存在");
    if (fs::is_regular_file(final_status)) {
        auto present = static_cast<long long>(fs::file_size(file.local, ec));
        if (present == listed.size) {
            if (fs::exists(part_status)) fs::remove(file.part, ec);  // a left-over of an older content
            debug_log("File '" + listed.name + "' is complete. Skipping...");
            return {PlanStep::Complete, std::move(file)};
        }
        if (present > listed.size) {
            file.offset = present;
            file.keep_local = true;
            return {PlanStep::Fetch, std::move(file)};
        }
        // With 100 bytes listed and 40 here, the file becomes the part file and resumes at 40; a
        // part file already there takes precedence. The status is read again because the steps
        // below rely on it.
        if (!fs::exists(part_status)) {
            fs::rename(file.local, file.part, ec);
            if (ec) return failed(std::move(file), ec.message());
            part_status = fs::symlink_status(file.part, ec);
        }
    }
    // part_status still says symlink after the removal, so the next check fetches from offset 0.
    if (fs::is_symlink(part_status)) fs::remove(file.part, ec);
    if (!fs::is_regular_file(part_status)) return {PlanStep::Fetch, std::move(file)};

    // With 100 bytes listed, a part file of 60 resumes at 60, one of 100 that matches is renamed
    // into place, and one of 120, or of 100 with another md5, is removed and fetched from 0.
    auto present = static_cast<long long>(fs::file_size(file.part, ec));
    if (present == listed.size && part_matches(file)) {
        // Every byte arrived before an earlier run ended; only the rename was missing.
        fs::rename(file.part, file.local, ec);
        if (ec) return failed(std::move(file), ec.message());
        debug_log("File '" + listed.name + "' is complete. Skipping...");
        return {PlanStep::Complete, std::move(file)};
    }
    // Longer than the file, or not its bytes; an empty one is fetched anew like a missing one.
    if (present >= listed.size || present == 0) fs::remove(file.part, ec);
    else file.offset = present;
    return {PlanStep::Fetch, std::move(file)};
}

}  // namespace ds::sync
