#pragma once
// Small files of a pull written beside the connection's writer: a small file wholly received
// (its frames kept, at most 1 MiB of bytes) is written, checked and put in place on one of a
// few lanes while the writer goes on with the next files. The disk work of a small file (a new
// file, its pages, its name) is most of what the writer did, and the files are independent.
// What each file has to say is kept and comes back in the order the files came.
#include <cstddef>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "core/worker_pool.h"
#include "sync/file_pull_file.h"

namespace ds::sync {

// The frames of one file from its start to its end (the last text frame, when it has one).
struct RecordedFile {
    std::size_t index = 0;                             // in the batch's files
    long long size = 0;                                // announced
    long long bytes = 0;                               // of the binary frames kept
    std::vector<std::pair<bool, std::string>> frames;  // binary?, data

    // Plays the frames to the file as they came; true once it is in place.
    bool play(PulledFile& file) const;
};

// Console output kept in order: runs of text, and error lines between them.
struct KeptOutput : PullFileOutput {
    std::vector<std::pair<bool, std::string>> parts;  // error?, text

    void show(const std::string& text, bool wait) override;
    void error(const std::string& msg) override;
};

struct LaneOutcome {
    std::size_t index = 0;
    KeptOutput said;
    bool in_place = false;
};

class PullLanes {
public:
    // Lanes to run on, and how many files may be waiting for them at most.
    PullLanes(WorkerPool& pool, std::size_t max_waiting) : pool_(pool), max_waiting_(max_waiting) {}
    PullLanes(const PullLanes&) = delete;
    PullLanes& operator=(const PullLanes&) = delete;
    // Files handed in and not yet taken back are written before the lanes go.
    ~PullLanes();

    // Writes the recorded file on a lane. `file` outlives the outcome's taking.
    void write(const PullFile& file, RecordedFile recorded);
    bool full() const { return waiting_.size() >= max_waiting_; }
    // Whether a file handed in and not yet taken back lands at `local`.
    bool writes_to(const std::string& local) const;
    // The outcome of the oldest file handed in, waiting for it when `wait`; false when there is
    // none (or it is not done and !wait).
    bool take(bool wait, LaneOutcome& outcome);

private:
    struct Waiting {
        util::TaskResult<LaneOutcome> result;
        std::size_t index;
        const PullFile* file;
    };

    WorkerPool& pool_;
    const std::size_t max_waiting_;
    std::deque<Waiting> waiting_;
};

}  // namespace ds::sync
