#pragma once
// What the pull asks for one listed file, decided from what lies on disk: the final name holds
// only verified files, the part file beside it holds the bytes of an unfinished one.
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "sync/file_pull_listing.h"

namespace ds::sync {

struct PullFile {
    std::string name;                // server path, as listed and as announced
    std::string local;               // final path
    std::string part;                // where the bytes land until verified
    std::optional<std::string> md5;  // from the listing, when it gives one
    long long offset = 0;            // bytes already in the part file: the task's size
    bool keep_local = false;         // a local file longer than listed: asked for with its size, left alone
};

enum class PlanStep {
    Fetch,     // ask for it from `offset` on
    Complete,  // in place (a finished part file is put in place here)
    Unplaced,  // its server path has no place inside the dataset's directory
    Failed,    // its place cannot be made; reported
};

struct PlannedFile {
    PlanStep step = PlanStep::Fetch;
    PullFile file;
};

// Makes the file's directory inside the dataset's directory below cwd, replacing links on the
// way that lead out of it, and decides what to ask for. A final file shorter than listed (left by
// an interrupted run that wrote to the final name) becomes the part file.
PlannedFile plan_pull_file(const ListedFile& listed, const std::string& ds_name, const std::string& cwd);

// The same for all files of one download: a directory made or checked for one file is not
// checked again for the next (a page of a thousand files usually shares one or a few), and its
// names are read once, so a file that has neither its name nor its part file's there yet is
// asked for without looking it up.
class PullPlanner {
public:
    PullPlanner(std::string ds_name, std::string cwd) : ds_name_(std::move(ds_name)), cwd_(std::move(cwd)) {}
    PlannedFile plan(const ListedFile& listed);

    // A directory with more names than this is looked up file by file instead.
    static constexpr std::size_t kNamesKept = 100000;

private:
    using DirNames = std::optional<std::unordered_set<std::string>>;

    std::string ds_name_;
    std::string cwd_;
    std::unordered_map<std::string, DirNames> ready_dirs_;  // made or checked, with the names then in it
};

}  // namespace ds::sync
