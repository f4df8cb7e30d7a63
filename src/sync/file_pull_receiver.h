#pragma once
// The receiving side of one pull batch: a state machine over the frames the service sends.
// Each announced file's bytes go to its part file, which takes the final name only when the
// bytes received match the announced size (and the listed md5, when there is one).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sync/file_pull_part.h"
#include "sync/file_pull_plan.h"

namespace ds::sync {

class PullBatchReceiver {
public:
    // The files the batch asked for.
    explicit PullBatchReceiver(std::vector<PullFile> files);
    ~PullBatchReceiver();
    PullBatchReceiver(const PullBatchReceiver&) = delete;
    PullBatchReceiver& operator=(const PullBatchReceiver&) = delete;

    // Handles one frame; true once the batch has ended (completed or abandoned).
    bool on_frame(const std::string& data, bool binary);
    // Files asked for that are not in place (yet): never announced, cut short, or failed.
    long long unfinished() const;
    // Writes the console output still waiting: the lines of the small files written since the
    // last write, or a progress redraw waiting for what follows it.
    void flush_console();

private:
    bool between_files(const std::string& data, bool binary);
    bool start_file(const std::string& frame);
    void in_file(const std::string& data, bool binary);
    void end_file();
    // Stops writing the current file; its part file is removed when its bytes are wrong.
    void stop_writing(bool discard);
    // Console output of the current file. The lines of small files wait and go out together
    // (see flush_console); a larger file's progress goes out as it comes, but for a redraw
    // that something follows at once (the first bytes, the end line).
    void show(const std::string& text, bool wait);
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
    std::unique_ptr<PartFile> part_;  // open while its bytes are written
    long long size_ = 0;              // announced size
    long long downloaded_ = 0;        // bytes of the file present so far
    std::string shown_;               // console output waiting to go out
};

}  // namespace ds::sync
