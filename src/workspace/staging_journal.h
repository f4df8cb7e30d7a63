#pragma once
// The journal of one command's changes to a staging directory. Before a change file is
// first appended to, replaced or removed, the journal notes how to undo it (and keeps the
// old content in a backup), flushed to disk before the change is made. A run that ends,
// normally or by failure, commits: its changes stay and the journal goes. A run killed
// half-way leaves its journal behind, and the next command that resolves the staging
// directory rolls the half-done changes back (recover_staging_dir), so no half-written
// line and no half of a run is ever read.
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "util/atomic_file.h"
#include "util/json_writer.h"

namespace ds::workspace {

// Entries of a staging directory that belong to the journal machinery, never to a change
// file: the journal, its backups and temporaries of atomic writes.
bool is_staging_bookkeeping_name(const std::string& file_name);

class StagingJournal {
public:
    // Starts a journal in the staging directory, after rolling back what an interrupted
    // earlier run left there. Fails when another ds command is changing it.
    explicit StagingJournal(std::string staging_dir);
    // Commits when commit() was not called: a failed command keeps what it staged.
    ~StagingJournal();
    StagingJournal(const StagingJournal&) = delete;
    StagingJournal& operator=(const StagingJournal&) = delete;

    const std::string& staging_dir() const { return dir_; }

    // Appends whole lines in one write; a failed write leaves the file as it was.
    void append(const std::string& path, std::string_view lines);
    // Replaces the file's content atomically.
    void replace(const std::string& path, std::string_view bytes);
    // Gives a file written through the writer its final name (replacing the old file).
    void install(util::AtomicFileWriter& writer);
    // Removes the file (kept as a backup until the run commits).
    void remove(const std::string& path);
    // Creates the directory and its missing parents below the staging directory.
    void create_directories(const std::string& dir);

    // Flushes every changed file to disk and drops the journal: the run's changes stand.
    void commit();

private:
    std::string relative(const std::string& path) const;
    void record(const util::Json& entry);  // caller holds mutex_
    std::string next_backup();             // caller holds mutex_
    std::mutex& path_mutex(const std::string& rel);

    std::string dir_;
    std::string journal_path_;
    std::string backup_dir_;
    int fd_ = -1;  // open journal, locked for the run's life
    bool done_ = false;
    int backups_ = 0;
    std::mutex mutex_;                     // journal, sets below, backup counter
    std::set<std::string> captured_;       // files whose state before the run is journaled
    std::set<std::string> touched_files_;  // to flush at commit
    std::set<std::string> touched_dirs_;   // to flush at commit
    std::map<std::string, std::unique_ptr<std::mutex>> path_mutexes_;
};

// Rolls back what an interrupted run left in the staging directory and removes its
// bookkeeping; true when there was something to roll back. Fails with a message when
// another live ds command holds the journal, or when the journal cannot be read.
bool recover_staging_dir(const std::string& staging_dir);

}  // namespace ds::workspace
