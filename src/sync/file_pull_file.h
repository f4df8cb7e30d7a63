#pragma once
// One announced file of a pull batch on its way to disk: its bytes go to the part file, which
// takes the final name only when they match the announced size (and the listed md5, when there
// is one). What it has to say goes to a PullFileOutput, in the order it happened.
#include <memory>
#include <string>

#include "sync/file_pull_part.h"
#include "sync/file_pull_plan.h"

namespace ds::sync {

class PullFileOutput {
public:
    virtual ~PullFileOutput() = default;
    // A progress redraw or a line; `wait` marks a redraw that something follows at once.
    virtual void show(const std::string& text, bool wait) = 0;
    // An error line of its own.
    virtual void error(const std::string& msg) = 0;
};

class PulledFile {
public:
    // Opens the part file after the file's present bytes; a file that cannot be opened is
    // reported and the bytes that follow are dropped. `file` and `out` outlive this.
    PulledFile(const PullFile& file, long long size, PullFileOutput& out);
    PulledFile(const PulledFile&) = delete;
    PulledFile& operator=(const PulledFile&) = delete;

    void on_bytes(const std::string& data);
    // The end of the file: true once it is in place.
    bool on_end();
    // Any other text in the file: the bytes so far stay in the part file for the next run.
    void on_unexpected(const std::string& data);

private:
    // Stops writing; the part file is removed when its bytes are wrong, else kept.
    void stop_writing(bool discard);

    const PullFile& file_;
    PullFileOutput& out_;
    long long size_;                  // announced
    long long downloaded_;            // present so far
    std::unique_ptr<PartFile> part_;  // open while its bytes are written
};

}  // namespace ds::sync
