/*
 * Makes the changes of one run to a staging directory undoable until the run commits. The
 * constructor rolls back old remains and publishes a locked journal; the changing methods then
 * record an undo entry before they touch the directory, and commit flushes the changes and deletes
 * the journal. mutex_ guards the journal, the sets and the backup counter, while a mutex per path
 * keeps changes to one file apart. The path's mutex is taken first and mutex_ inside it, an order
 * new code must keep to avoid a deadlock.
 */
#include "workspace/staging_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/ds_error.h"
#include "util/test_kill_point.h"
#include "util/uuid.h"
#include "util/write_fully.h"
#include "workspace/staging_journal_layout.h"

namespace fs = std::filesystem;

namespace ds::workspace {
namespace {

using namespace journal_layout;

[[noreturn]] void write_failed(const std::string& path, int error) {
    throw DsError("文件写入失败:" + path + " " + std::strerror(error));
}

void write_all(int fd, std::string_view bytes, const std::string& path) {
    if (int error = util::write_fully(fd, bytes)) write_failed(path, error);
}

// One O_APPEND write of whole lines. A failed write is cut back to where the file ended,
// so no partial line stays behind.
void append_lines(const std::string& path, std::string_view lines) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) write_failed(path, errno);
    // The size before the write is where the catch below cuts back to. The path mutex held by
    // StagingJournal::append keeps other appends through this journal from moving it meanwhile.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int error = errno;
        ::close(fd);
        write_failed(path, error);
    }
    if (util::kill_point_armed("torn-append") && lines.size() > 1) {
        (void)!::write(fd, lines.data(), lines.size() / 2);
        util::kill_now();
    }
    try {
        write_all(fd, lines, path);
    } catch (...) {
        (void)!::ftruncate(fd, st.st_size);
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0) write_failed(path, errno);
}

// lstat does not follow links, so a dangling link counts as an entry.
bool entry_exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string parent_of(const std::string& path) { return fs::path(path).parent_path().string(); }

}  // namespace

bool is_staging_bookkeeping_name(const std::string& file_name) {
    return file_name == kJournal || file_name == kBackups || util::is_atomic_temp_name(file_name);
}

StagingJournal::StagingJournal(std::string staging_dir)
    : dir_(std::move(staging_dir)),
      journal_path_((fs::path(dir_) / kJournal).string()),
      backup_dir_((fs::path(dir_) / kBackups).string()) {
    // This has to come first: a journal left by a killed run would make the link() below fail with
    // EEXIST and look like a busy directory.
    recover_staging_dir(dir_);
    // The journal appears under its final name already locked, so no other command ever
    // takes a live journal for the remains of a killed run.
    std::string temp =
        (fs::path(dir_) / ("." + std::string(kJournal).substr(1) + ".tmp-" + util::uuid4_text())).string();
    fd_ = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ < 0) write_failed(temp, errno);
    // The lock belongs to the open file, not to its name, so it still holds once the file is
    // linked to its final name.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd_);
        ::unlink(temp.c_str());
        throw DsError(kBusy);
    }
    std::string header = util::json_line(util::Json{{"pid", static_cast<long long>(::getpid())}});
    try {
        write_all(fd_, header, temp);
        // The header reaches the disk before the journal gets its name, so a journal found later
        // starts with a complete pid line.
        if (::fdatasync(fd_) != 0) write_failed(temp, errno);
    } catch (...) {
        ::close(fd_);
        ::unlink(temp.c_str());
        throw;
    }
    // link() fails when the name is taken, where rename() would replace another run's journal. Of
    // two commands starting together only one gets past this point.
    bool linked = ::link(temp.c_str(), journal_path_.c_str()) == 0;
    // Saved at once because the unlink that follows may change errno.
    int error = errno;
    ::unlink(temp.c_str());
    if (!linked) {
        ::close(fd_);
        fd_ = -1;
        if (error == EEXIST) throw DsError(kBusy);
        write_failed(journal_path_, error);
    }
    util::fsync_directory(dir_);
}

StagingJournal::~StagingJournal() {
    if (!done_) {
        try {
            commit();
        } catch (...) {
            // Left uncommitted: the next command rolls the run back.
        }
    }
    // Still open only when commit() threw before the journal was gone. Closing it drops the lock,
    // so the next command can take the journal over.
    if (fd_ >= 0) ::close(fd_);
}

// Works on the text of the paths alone. With "/s" as the staging directory, "/s/a/../b" gives "b",
// while "/x" gives "../x" and is refused.
std::string StagingJournal::relative(const std::string& path) const {
    fs::path rel = fs::path(path).lexically_normal().lexically_relative(fs::path(dir_).lexically_normal());
    std::string text = rel.string();
    if (text.empty() || text == "." || text.rfind("..", 0) == 0) {
        throw std::logic_error("outside the staging directory: " + path);
    }
    return text;
}

// Throws when the entry cannot be written or flushed, which stops the caller before it makes the
// change the entry was to cover.
void StagingJournal::record(const util::Json& entry) {
    if (done_) throw std::logic_error("staging journal already committed");
    std::string line = util::json_line(entry);
    write_all(fd_, line, journal_path_);
    if (::fdatasync(fd_) != 0) write_failed(journal_path_, errno);
}

// Names count up from "1". The directory is made and flushed with the first backup, so runs that
// only append never create it.
std::string StagingJournal::next_backup() {
    if (backups_ == 0) {
        if (::mkdir(backup_dir_.c_str(), 0755) != 0 && errno != EEXIST) write_failed(backup_dir_, errno);
        util::fsync_directory(dir_);
    }
    return std::to_string(++backups_);
}

// Locks mutex_ itself, so it must not be called with mutex_ held. Entries are never erased from
// the map, which keeps the returned reference valid after the lock is released.
std::mutex& StagingJournal::path_mutex(const std::string& rel) {
    std::lock_guard<std::mutex> g(mutex_);
    auto& m = path_mutexes_[rel];
    if (!m) m = std::make_unique<std::mutex>();
    return *m;
}

void StagingJournal::append(const std::string& path, std::string_view lines) {
    const std::string rel = relative(path);
    std::lock_guard<std::mutex> file_lock(path_mutex(rel));
    {
        std::lock_guard<std::mutex> g(mutex_);
        // One entry per file is enough for appends: a file of 100 bytes that grows by 20 and then
        // 30 is cut back to 100. After a replace or remove no entry is needed either, as undoing
        // that change also drops what was appended later.
        if (!captured_.count(rel)) {
            struct stat st {};
            long long size = ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
            record({{"op", "append"}, {"path", rel}, {"size", size}});
            captured_.insert(rel);
        }
        touched_files_.insert(path);
        touched_dirs_.insert(parent_of(path));
    }
    // Done outside mutex_, so appends to different files do not wait for each other's writes.
    append_lines(path, lines);
}

void StagingJournal::replace(const std::string& path, std::string_view bytes) {
    util::AtomicFileWriter writer(path);
    writer.write(bytes);
    install(writer);
}

void StagingJournal::install(util::AtomicFileWriter& writer) {
    writer.finish();
    const std::string& path = writer.path();
    const std::string rel = relative(path);
    std::lock_guard<std::mutex> file_lock(path_mutex(rel));
    {
        std::lock_guard<std::mutex> g(mutex_);
        // Each replacement gets its own entry, even for a captured file. When A is replaced by B
        // and then C, backup 1 holds A and backup 2 holds B, and undoing in reverse order ends
        // with A.
        if (entry_exists(path)) {
            std::string backup = next_backup();
            record({{"op", "replace"}, {"path", rel}, {"backup", backup}});
            std::string kept = (fs::path(backup_dir_) / backup).string();
            // A hard link gives the old content a second name while path stays in place. The entry
            // comes before it: after a kill between the two, the rollback finds no backup and
            // leaves the file alone.
            if (::link(path.c_str(), kept.c_str()) != 0) write_failed(kept, errno);
            util::fsync_directory(backup_dir_);
        } else {
            record({{"op", "replace"}, {"path", rel}, {"backup", nullptr}});
        }
        captured_.insert(rel);
        touched_dirs_.insert(parent_of(path));
    }
    writer.commit();
}

void StagingJournal::remove(const std::string& path) {
    const std::string rel = relative(path);
    std::lock_guard<std::mutex> file_lock(path_mutex(rel));
    std::lock_guard<std::mutex> g(mutex_);
    if (!entry_exists(path)) return;
    std::string backup = next_backup();
    record({{"op", "remove"}, {"path", rel}, {"backup", backup}});
    std::string kept = (fs::path(backup_dir_) / backup).string();
    // The rename is removal and backup in one step, so the content exists under one of the two
    // names at any time.
    if (::rename(path.c_str(), kept.c_str()) != 0) write_failed(path, errno);
    captured_.insert(rel);
    touched_dirs_.insert(parent_of(path));
}

void StagingJournal::create_directories(const std::string& dir) {
    std::lock_guard<std::mutex> g(mutex_);
    fs::path target = fs::path(dir).lexically_normal();
    fs::path first_missing;
    // Climbs to the topmost missing directory. If only /s/a exists and /s/a/b/c is asked for,
    // first_missing ends as /s/a/b, and one entry for it covers everything below.
    for (fs::path p = target; p.has_relative_path() && !entry_exists(p.string()); p = p.parent_path()) {
        first_missing = p;
    }
    if (first_missing.empty()) return;
    // relative() throws here for a place outside the staging directory, before anything has been
    // created.
    record({{"op", "mkdir"}, {"path", relative(first_missing.string())}});
    std::error_code ec;
    fs::create_directories(target, ec);
    if (ec) throw DsError("创建目录失败：" + target.string() + "，" + ec.message());
    touched_dirs_.insert(first_missing.parent_path().string());
    for (fs::path p = target; p != first_missing.parent_path(); p = p.parent_path()) touched_dirs_.insert(p.string());
}

void StagingJournal::commit() {
    std::lock_guard<std::mutex> g(mutex_);
    if (done_) return;
    util::kill_point("before-commit");
    // Files and directories are flushed while the journal still exists. In the other order a crash
    // could lose changes that nothing can undo any more.
    for (const auto& f : touched_files_) util::fsync_file(f);
    for (const auto& d : touched_dirs_) {
        if (entry_exists(d)) util::fsync_directory(d);
    }
    // The commit point: without its journal the run can no longer be rolled back.
    if (::unlink(journal_path_.c_str()) != 0) write_failed(journal_path_, errno);
    // Set right after the unlink, so that a failure in the steps below does not make the
    // destructor commit again.
    done_ = true;
    ::close(fd_);
    fd_ = -1;
    util::fsync_directory(dir_);
    std::error_code ec;
    // Errors are ignored because recover_staging_dir removes backups that have no journal.
    fs::remove_all(backup_dir_, ec);
}

}  // namespace ds::workspace
