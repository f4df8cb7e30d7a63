#pragma once
// The receiving side of one pull batch: a state machine over the frames the service sends.
// Each announced file's bytes go to a PulledFile (part file, check, final name). With lanes,
// a small file fetched from its first byte is kept whole until its end and written on a lane
// while the next files arrive; its console output still comes in the order of the frames.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/worker_pool.h"
#include "sync/file_pull_file.h"
#include "sync/file_pull_lanes.h"
#include "sync/file_pull_plan.h"

namespace ds::sync {

class PullBatchReceiver : private PullFileOutput {
public:
    // The files the batch asked for; small files are written on `lanes` when given.
    explicit PullBatchReceiver(std::vector<PullFile> files, WorkerPool* lanes = nullptr);
    ~PullBatchReceiver() override;
    PullBatchReceiver(const PullBatchReceiver&) = delete;
    PullBatchReceiver& operator=(const PullBatchReceiver&) = delete;

    // Handles one frame; true once the batch has ended (completed or abandoned).
    bool on_frame(const std::string& data, bool binary);
    // Files asked for that are not in place (yet): never announced, cut short, or failed.
    long long unfinished();
    // Writes the console output still waiting: the lines of the small files written since the
    // last write, or a progress redraw waiting for what follows it.
    void flush_console();

private:
    bool between_files(const std::string& data, bool binary);
    bool start_file(const std::string& frame);
    void in_file(const std::string& data, bool binary);
    // The current file's frames are kept for a lane.
    void record(const std::string& data, bool binary);
    // The file kept so far is written here after all, and the rest of it as it comes.
    void write_recorded_here();
    // Takes back what the lanes are done with (all of it when `wait`) and shows what it says.
    void take_from_lanes(bool wait);
    bool take_one_from_lanes(bool wait);
    // Console output of the current file (PullFileOutput). The lines of small files wait and
    // go out together (see flush_console); a larger file's progress goes out as it comes, but
    // for a redraw that something follows at once (the first bytes, the end line).
    void show(const std::string& text, bool wait) override;
    void error(const std::string& msg) override { report_error(msg); }
    PullFileOutput& output() { return *this; }
    void write_shown();
    // A line written straight away, after what still waits.
    void say(void (*log)(const std::string&), const std::string& msg);
    void report_error(const std::string& msg);
    void debug(const std::string& msg);

    std::vector<PullFile> files_;
    std::vector<bool> in_place_;
    std::map<std::string, std::size_t> by_name_;
    bool receiving_ = false;             // between a start and its end
    const PullFile* current_ = nullptr;  // the file being received, when it was asked for
    std::size_t current_index_ = 0;
    long long size_ = 0;                    // announced size of the current file
    std::unique_ptr<PulledFile> writing_;   // the current file, written here
    std::optional<RecordedFile> recorded_;  // or kept for a lane
    std::string shown_;                     // console output waiting to go out
    std::optional<PullLanes> lanes_;        // last: takes back what is left before the rest goes
};

}  // namespace ds::sync
