/*
 * Publishes a version by renaming directories and keeps a record of finished steps, so they can be
 * taken back. The calls go in order: write_samples() fills a staging directory, move_into_place()
 * renames it and the working version's directories, and keep() makes that final. Without keep(),
 * or on an exception during the move, undo() walks done_ backwards.
 */
#include "version_publication.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace ds::platform {
namespace {

namespace fs = std::filesystem;

// Flushes a file's bytes or a directory's entries to the disk.
void sync_path(const fs::path& path) {
    // A read-only descriptor is enough for fsync, and a directory cannot be opened for writing.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path.string());
    int rc = ::fsync(fd);
    ::close(fd);
    if (rc != 0) throw std::runtime_error("cannot sync " + path.string());
}

}  // namespace

VersionPublication::VersionPublication(StoragePaths paths, std::string from, std::string version)
    : paths_(std::move(paths)), from_(std::move(from)), version_(std::move(version)) {
    check_storage_name(from_);
    check_storage_name(version_);
    staging_ = paths_.sample_files / (".publishing-" + version_);
}

VersionPublication::~VersionPublication() {
    if (!kept_) undo();
}

void VersionPublication::write_samples(const util::Json& samples) {
    fs::remove_all(staging_);  // left by a crash during an earlier attempt
    fs::create_directories(staging_);
    const fs::path file = staging_ / "sample.jsonl";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        for (const auto& sample : samples) {
            util::Json line = sample;
            std::string name = line.value("name", std::string());
            if (!name.empty() && (!line.contains("attribute") || line["attribute"].is_object()))
                line["attribute"]["path"] = contained_path(paths_.raws, name).string();
            out << util::json_line(line);
        }
        // Closing flushes the last buffered bytes, so a full disk shows in the stream's state
        // before it is tested.
        out.close();
        if (!out) throw std::runtime_error("cannot write " + file.string());
    }
    sync_path(file);
}

// Needs write_samples() first: without the staging directory the last rename throws and the
// earlier moves are undone.
void VersionPublication::move_into_place() {
    const fs::path extras_from = paths_.extras / from_, extras_to = paths_.extras / version_;
    const fs::path source_from = paths_.ds_path / "source_extras" / from_;
    const fs::path source_to = paths_.ds_path / "source_extras" / version_;
    const fs::path samples_to = paths_.sample_files / version_;
    // Every target is checked before anything moves.
    for (const auto& target : {extras_to, source_to, samples_to})
        if (fs::exists(fs::symlink_status(target))) throw std::runtime_error("发布目录已存在:" + target.string());
    try {
        if (fs::is_directory(extras_from)) {
            fs::rename(extras_from, extras_to);
            done_.push_back({extras_from, extras_to});
        } else {
            fs::create_directories(extras_to);
            // The empty origin tells undo() to remove this directory instead of renaming it back.
            done_.push_back({{}, extras_to});
        }
        if (fs::is_directory(source_from)) {
            fs::rename(source_from, source_to);
            done_.push_back({source_from, source_to});
        }
        fs::rename(staging_, samples_to);
        done_.push_back({staging_, samples_to});
        // A rename changes the parent's entries, so the parents are synced; a failure here undoes
        // the moves too.
        sync_path(paths_.extras);
        sync_path(paths_.sample_files);
    } catch (...) {
        undo();
        throw;
    }
}

void VersionPublication::undo() noexcept {
    std::error_code ec;
    for (auto it = done_.rbegin(); it != done_.rend(); ++it) {
        // remove() takes only an empty directory, so files put there meanwhile survive. An error
        // does not stop the remaining steps.
        if (it->from.empty()) fs::remove(it->to, ec);
        else fs::rename(it->to, it->from, ec);
    }
    done_.clear();
    // After a complete move, the loop has just renamed the sample list back to this name.
    fs::remove_all(staging_, ec);
}

}  // namespace ds::platform
