#include "sync/file_pull_receiver.h"

#include "core/console.h"
#include "core/debug.h"
#include "sync/file_pull_paths.h"

namespace ds::sync {
namespace {

// The console lines of files up to this size wait for those of the next files, up to this many
// bytes of them: a console write per file cost a tenth of the writing of small files.
constexpr long long kBatchedConsoleFileBytes = 1LL << 20;
constexpr std::size_t kBatchedConsoleBytes = 16U << 10;
// Files waiting for a lane at most (of up to 1 MiB each).
constexpr std::size_t kLaneBacklog = 8;

}  // namespace

PullBatchReceiver::PullBatchReceiver(std::vector<PullFile> files, WorkerPool* lanes) : files_(std::move(files)) {
    in_place_.resize(files_.size());
    for (std::size_t i = 0; i < files_.size(); ++i) {
        by_name_.emplace(files_[i].name, i);
        in_place_[i] = files_[i].keep_local;  // nothing is written to it either way
    }
    if (lanes) lanes_.emplace(*lanes, kLaneBacklog);
}

// A file cut short stays in its part file: the next clone resumes it.
PullBatchReceiver::~PullBatchReceiver() {
    try {
        flush_console();
    } catch (...) {}
}

void PullBatchReceiver::flush_console() {
    if (recorded_) write_recorded_here();
    take_from_lanes(true);
    write_shown();
}

void PullBatchReceiver::write_shown() {
    if (shown_.empty()) return;
    write_console(shown_);
    shown_.clear();
}

void PullBatchReceiver::say(void (*log)(const std::string&), const std::string& msg) {
    flush_console();
    log(msg);
}

void PullBatchReceiver::report_error(const std::string& msg) { say(error_log, msg); }

// Shown in debug mode only: otherwise what waits goes on waiting.
void PullBatchReceiver::debug(const std::string& msg) {
    if (is_debug()) say(debug_log, msg);
}

void PullBatchReceiver::show(const std::string& text, bool wait) {
    shown_ += text;
    bool small_file = size_ <= kBatchedConsoleFileBytes;
    if ((!wait && !small_file) || shown_.size() >= kBatchedConsoleBytes) write_shown();
}

long long PullBatchReceiver::unfinished() {
    take_from_lanes(true);
    long long n = 0;
    for (bool done : in_place_) n += done ? 0 : 1;
    return n;
}

bool PullBatchReceiver::on_frame(const std::string& data, bool binary) {
    if (receiving_) {
        in_file(data, binary);
        return false;
    }
    return between_files(data, binary);
}

bool PullBatchReceiver::between_files(const std::string& data, bool binary) {
    if (binary) return false;  // bytes outside a file
    if (data.starts_with("ACK_BATCH_DOWNLOAD:")) {
        debug("ACK_BATCH_DOWNLOAD.");
        return false;
    }
    if (data.starts_with("START_FILE:")) {
        debug(data);
        return start_file(data);
    }
    if (data.starts_with("BATCH_COMPLETE")) {
        take_from_lanes(true);
        debug("Batch download completed.");
        return true;
    }
    report_error("file_pull Unexpected message: " + data);
    return true;
}

bool PullBatchReceiver::start_file(const std::string& frame) {
    auto start = parse_start_file(frame);
    if (!start) {
        report_error("data format error, data: " + frame);
        return true;
    }
    receiving_ = true;
    current_ = nullptr;
    auto found = by_name_.find(start->name);
    // A file asked for twice, or two that land at one name, are written one after the other.
    if (lanes_ && found != by_name_.end() && lanes_->writes_to(files_[found->second].local)) take_from_lanes(true);
    if (found != by_name_.end() && files_[found->second].keep_local) {
        const PullFile& kept = files_[found->second];
        say(print_log, "文件: " + kept.local + "存在， size:" + std::to_string(kept.offset));
        return false;
    }
    if (found == by_name_.end() || in_place_[found->second]) {
        // Not asked for (or already in place): its bytes are read and dropped.
        report_error("未请求的文件，不写入：" + start->name);
        return false;
    }
    current_index_ = found->second;
    current_ = &files_[current_index_];
    size_ = start->size;
    if (lanes_ && current_->offset == 0 && size_ <= PartFile::kUnnamedUpTo) {
        recorded_ = RecordedFile{current_index_, size_, 0, {}};
        return false;
    }
    // Written here: what the lanes hold goes first.
    take_from_lanes(true);
    if (current_->offset > 0)
        say(print_log, "文件: " + current_->part + "存在， size:" + std::to_string(current_->offset));
    writing_ = std::make_unique<PulledFile>(*current_, size_, output());
    return false;
}

void PullBatchReceiver::in_file(const std::string& data, bool binary) {
    if (recorded_) {
        record(data, binary);
    } else if (writing_) {
        if (binary) writing_->on_bytes(data);
        else if (data.starts_with("END_FILE")) in_place_[current_index_] = writing_->on_end();
        else writing_->on_unexpected(data);
    } else if (!binary && !data.starts_with("END_FILE")) {
        report_error("Unexpected message: " + data);
    }
    if (binary) return;
    writing_.reset();
    receiving_ = false;
    current_ = nullptr;
}

void PullBatchReceiver::record(const std::string& data, bool binary) {
    RecordedFile& file = *recorded_;
    if (binary) file.bytes += static_cast<long long>(data.size());
    file.frames.emplace_back(binary, data);
    // More than announced: kept no longer, the file says so here.
    if (file.bytes > file.size) return write_recorded_here();
    if (binary) return;
    // Its end: onto a lane, once one of the files waiting there is done.
    take_from_lanes(false);
    while (lanes_->full()) take_one_from_lanes(true);
    lanes_->write(*current_, std::move(file));
    recorded_.reset();
}

void PullBatchReceiver::write_recorded_here() {
    RecordedFile file = std::move(*recorded_);
    recorded_.reset();
    take_from_lanes(true);
    writing_ = std::make_unique<PulledFile>(files_[file.index], file.size, output());
    file.play(*writing_);  // its bytes so far; the rest as they come
}

void PullBatchReceiver::take_from_lanes(bool wait) {
    while (lanes_ && take_one_from_lanes(wait)) {}
}

bool PullBatchReceiver::take_one_from_lanes(bool wait) {
    LaneOutcome outcome;
    if (!lanes_->take(wait, outcome)) return false;
    in_place_[outcome.index] = outcome.in_place;
    // As report_error would, but without taking from the lanes again: this is that.
    for (const auto& [is_error, text] : outcome.said.parts) {
        if (!is_error) {
            show(text, true);
            continue;
        }
        write_shown();
        error_log(text);
    }
    return true;
}

}  // namespace ds::sync
