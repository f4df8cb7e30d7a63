#include "sync/file_pull_receiver.h"

#include <system_error>

#include "core/console.h"
#include "core/debug.h"
#include "sync/file_pull_paths.h"

namespace ds::sync {
namespace {

// The console lines of files up to this size wait for those of the next files, up to this many
// bytes of them: a console write per file cost a tenth of the writing of small files.
constexpr long long kBatchedConsoleFileBytes = 1LL << 20;
constexpr std::size_t kBatchedConsoleBytes = 16U << 10;

}  // namespace

PullBatchReceiver::PullBatchReceiver(std::vector<PullFile> files) : files_(std::move(files)) {
    in_place_.resize(files_.size());
    for (std::size_t i = 0; i < files_.size(); ++i) {
        by_name_.emplace(files_[i].name, i);
        in_place_[i] = files_[i].keep_local;  // nothing is written to it either way
    }
}

// A part file still open stays as it is: the next clone resumes it.
PullBatchReceiver::~PullBatchReceiver() {
    try {
        flush_console();
    } catch (...) {}
}

void PullBatchReceiver::flush_console() {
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
    if ((!wait && !small_file) || shown_.size() >= kBatchedConsoleBytes) flush_console();
}

long long PullBatchReceiver::unfinished() const {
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
    downloaded_ = current_->offset;
    if (current_->offset > 0)
        say(print_log, "文件: " + current_->part + "存在， size:" + std::to_string(current_->offset));
    try {
        part_ = std::make_unique<PartFile>(current_->part, current_->offset, current_->md5.has_value(), size_);
    } catch (const std::exception& e) {
        report_error("无法写入文件：" + current_->part + " " + e.what());
        current_ = nullptr;
        return false;
    }
    show(pull_progress_text(size_, downloaded_), true);  // goes out with the first bytes
    return false;
}

void PullBatchReceiver::in_file(const std::string& data, bool binary) {
    if (binary) {
        if (!part_) return;
        if (downloaded_ + static_cast<long long>(data.size()) > size_) {
            report_error("\n文件 '" + current_->name + "' 收到的字节多于其大小" + std::to_string(size_) + "，已丢弃");
            stop_writing(true);
            return;
        }
        try {
            part_->append(data);
        } catch (const std::exception& e) {
            // The rest of this file is read and dropped; the next clone asks for it again.
            report_error("写入文件失败：" + current_->name + " " + e.what());
            stop_writing(false);
            return;
        }
        downloaded_ += static_cast<long long>(data.size());
        // The full bar goes out with the end line that follows it.
        show(pull_progress_text(size_, downloaded_), downloaded_ == size_);
        return;
    }
    if (data.starts_with("END_FILE")) {
        end_file();
    } else {
        report_error("Unexpected message: " + data);
        stop_writing(false);
    }
    receiving_ = false;
    current_ = nullptr;
}

void PullBatchReceiver::end_file() {
    if (!part_) return;
    const PullFile& file = *current_;
    if (downloaded_ != size_) {
        report_error("\n文件 '" + file.name + "' 下载不完整：已有" + std::to_string(downloaded_) + "字节，应为" +
                     std::to_string(size_) + "字节");
        stop_writing(downloaded_ > size_);
        return;
    }
    std::string digest;
    try {
        digest = part_->finish();
    } catch (const std::exception& e) {
        report_error("写入文件失败：" + file.name + " " + e.what());
        stop_writing(false);
        return;
    }
    if (file.md5 && digest != *file.md5) {
        report_error("\n文件 '" + file.name + "' 校验失败：md5为" + digest + "，应为" + *file.md5);
        stop_writing(true);
        return;
    }
    std::error_code ec = part_->place(file.local);
    part_.reset();
    if (ec) {
        report_error("无法写入文件：" + file.local + " " + ec.message());
        return;
    }
    in_place_[current_index_] = true;
    show(info_line("\nFile '" + file.name + "' downloaded successfully."), false);
}

void PullBatchReceiver::stop_writing(bool discard) {
    if (discard && part_) part_->discard();
    part_.reset();
}

}  // namespace ds::sync
