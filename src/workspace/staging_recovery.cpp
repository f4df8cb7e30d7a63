// Rolling back a staging run that was killed before it committed.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "core/console.h"
#include "core/ds_error.h"
#include "util/atomic_file.h"
#include "util/json_parse.h"
#include "util/test_kill_point.h"
#include "workspace/staging_journal.h"
#include "workspace/staging_journal_layout.h"

namespace fs = std::filesystem;

namespace ds::workspace {
namespace {

using namespace journal_layout;

[[noreturn]] void unreadable(const std::string& journal) {
    throw DsError("暂存区中断记录无法读取，无法撤销上次中断的命令：" + journal +
                  "，请执行 ds clear 清空暂存区后重新暂存变更");
}

// Owns the descriptor and closes it on every way out, exceptions included, which also releases the
// journal's lock.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

std::string read_all(int fd) {
    std::string out;
    char buf[65536];
    ::lseek(fd, 0, SEEK_SET);
    for (;;) {
        // A read broken off by a signal is repeated rather than taken for the end of the file.
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

// Complete lines only: a last line without its line end was never flushed as an entry,
// so the change it announced was never made.
std::vector<util::Json> journal_lines(const std::string& text, const std::string& journal) {
    std::vector<util::Json> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        util::Json line = util::parse_json_or_discarded(text.substr(start, end - start));
        // Only the last line may be torn. A complete line that is not an object means the journal
        // cannot be relied on, so the rollback stops.
        if (!line.is_object()) unreadable(journal);
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

long long owner_pid(const std::vector<util::Json>& lines) {
    // -1 is never a process id, so a missing or malformed header cannot match the caller's own
    // pid.
    if (lines.empty()) return -1;
    auto it = lines[0].find("pid");
    return it != lines[0].end() && it->is_number_integer() ? it->get<long long>() : -1;
}

// A path from the journal, kept inside the staging directory.
std::string inside(const fs::path& dir, const util::Json& entry, const char* key, const std::string& journal) {
    auto it = entry.find(key);
    if (it == entry.end() || !it->is_string()) unreadable(journal);
    // Normalizing comes before the check so that hidden climbs show: "a/../../x" becomes "../x"
    // and is refused.
    fs::path rel = fs::path(it->get<std::string>()).lexically_normal();
    if (rel.empty() || rel.is_absolute() || rel.string().rfind("..", 0) == 0) unreadable(journal);
    return (dir / rel).string();
}

bool entry_exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Reports errno, so the failing system call has to be the last one made before it.
void must(bool ok, const std::string& path) {
    if (!ok) throw DsError("撤销暂存区未完成的变更失败：" + path + " " + std::strerror(errno));
}

// Reverses one entry. An entry is written before its change, so each branch must also cope with a
// change that was never made.
void undo(const fs::path& dir, const util::Json& entry, const std::string& journal) {
    const std::string op = entry.value("op", "");
    const std::string path = inside(dir, entry, "path", journal);
    std::error_code ec;
    if (op == "append") {
        auto size = entry.find("size");
        if (size == entry.end() || !size->is_number_integer()) unreadable(journal);
        long long n = size->get<long long>();
        // A negative size marks a file the run created, so undoing means deleting it. ENOENT is
        // fine: the run was killed before the file appeared.
        if (n < 0) must(::unlink(path.c_str()) == 0 || errno == ENOENT, path);
        else if (entry_exists(path)) must(::truncate(path.c_str(), n) == 0, path);
        util::fsync_file(path);
    } else if (op == "replace" || op == "remove") {
        auto backup = entry.find("backup");
        if (backup == entry.end()) unreadable(journal);
        // A null backup means nothing was at this path before the replacement, so the new file is
        // simply deleted.
        if (backup->is_null()) {
            must(::unlink(path.c_str()) == 0 || errno == ENOENT, path);
        } else {
            // No backup means the change never began: the file is as it was.
            std::string kept = inside(dir / kBackups, entry, "backup", journal);
            if (entry_exists(kept)) must(::rename(kept.c_str(), path.c_str()) == 0, path);
        }
    } else if (op == "mkdir") {
        // Takes everything the run put below the directory with it. A directory that was never
        // created is not an error here.
        fs::remove_all(path, ec);
        if (ec) throw DsError("撤销暂存区未完成的变更失败：" + path + " " + ec.message());
    } else {
        unreadable(journal);
    }
    std::string parent = fs::path(path).parent_path().string();
    // Flushed before the caller writes its marker, so an entry is not marked undone while the
    // restored name could still be lost.
    if (entry_exists(parent)) util::fsync_directory(parent);
}

void remove_stray_temporaries(const fs::path& dir) {
    std::error_code ec;
    std::vector<fs::path> stray;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // Paths are collected first and deleted after the walk, so the tree does not change under
        // the iterator.
        if (util::is_atomic_temp_name(it->path().filename().string())) stray.push_back(it->path());
    }
    for (const auto& p : stray) fs::remove(p, ec);
}

}  // namespace

bool recover_staging_dir(const std::string& staging_dir) {
    const fs::path dir(staging_dir);
    const std::string journal = (dir / kJournal).string();
    const std::string backups = (dir / kBackups).string();
    Fd fd(::open(journal.c_str(), O_RDWR | O_CLOEXEC));
    std::error_code ec;
    if (fd.get() < 0) {
        // Only a missing journal means there is nothing to undo. One that exists but cannot be
        // opened may still hold entries, so the command stops.
        if (errno != ENOENT) unreadable(journal);
        // Backups of a run that was killed just after its commit point.
        if (entry_exists(backups)) fs::remove_all(backups, ec);
        return false;
    }
    // The system drops the lock when its holder dies, so getting it shows that the owner is gone.
    // The pid in the header plays no part in that decision.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        // A second open of the journal conflicts even within one process. When this process owns
        // it, the run is live and must not be rolled back.
        if (owner_pid(journal_lines(read_all(fd.get()), journal)) == static_cast<long long>(::getpid())) return false;
        throw DsError(kBusy);
    }
    struct stat st {};
    // The owner may have unlinked the journal between the open and the lock above. The descriptor
    // then refers to a file without a name, whose link count is 0.
    if (::fstat(fd.get(), &st) != 0 || st.st_nlink == 0) return false;  // committed meanwhile

    std::string text = read_all(fd.get());
    std::vector<util::Json> lines = journal_lines(text, journal);
    // Markers go after the last complete line, never behind a torn one.
    size_t complete = text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1;
    // Without this cut the first marker would be glued to the torn text, and the next recovery
    // would refuse the combined line as unreadable.
    if (complete < text.size()) must(::ftruncate(fd.get(), static_cast<off_t>(complete)) == 0, journal);
    std::set<long long> undone;
    for (const auto& line : lines) {
        auto it = line.find("undone");
        if (it != line.end() && it->is_number_integer()) undone.insert(it->get<long long>());
    }
    bool first = true;
    // Runs from the newest entry to the oldest and stops before index 0, the pid header.
    for (long long i = static_cast<long long>(lines.size()) - 1; i >= 1; --i) {
        const util::Json& entry = lines[static_cast<size_t>(i)];
        // Markers have no "op" but keep their index. With the pid at 0, a remove at 1 and a
        // replace without backup at 2, undoing 2 adds {"undone": 2} at 3, and an interrupted
        // rollback resumes at 1. Undoing 2 again after 1 would delete the file just restored,
        // whose backup is already used up.
        if (!entry.contains("op") || undone.count(i)) continue;
        undo(dir, entry, journal);
        std::string marker = util::json_line(util::Json{{"undone", i}});
        must(::lseek(fd.get(), 0, SEEK_END) >= 0 &&
                 ::write(fd.get(), marker.data(), marker.size()) == static_cast<ssize_t>(marker.size()),
             journal);
        // The marker is on disk before the next older entry is touched.
        must(::fdatasync(fd.get()) == 0, journal);
        if (first) util::kill_point("mid-rollback");
        first = false;
    }
    remove_stray_temporaries(dir);
    fs::remove_all(backups, ec);
    // The journal goes last, so a kill during the cleanup leaves it for the next command to
    // finish.
    must(::unlink(journal.c_str()) == 0 || errno == ENOENT, journal);
    util::fsync_directory(staging_dir);
    warn_log("上一次命令未正常结束，已撤销其在暂存区中未完成的变更");
    return true;
}

}  // namespace ds::workspace
