/*
 * Feeds the received bytes of one file to its part file and gives it the final name only after
 * size and md5 agree. A null part_ is the shared stop mark: once it is reset, later bytes are
 * dropped and on_end returns false with no second message. Part file exceptions are caught here
 * and become error lines.
 */
#include "sync/file_pull_file.h"

#include <system_error>

#include "core/console.h"

namespace ds::sync {

// Counting starts at the offset: with size 100 and 40 bytes present, 60 more complete the file.
PulledFile::PulledFile(const PullFile& file, long long size, PullFileOutput& out)
    : file_(file), out_(out), size_(size), downloaded_(file.offset) {
    try {
        part_ = std::make_unique<PartFile>(file.part, file.offset, file.md5.has_value(), size);
    } catch (const std::exception& e) {
        out_.error("无法写入文件：" + file.part + " " + e.what());
        return;
    }
    out_.show(pull_progress_text(size_, downloaded_), true);  // goes out with the first bytes
}

void PulledFile::on_bytes(const std::string& data) {
    if (!part_) return;
    // Tested before the append, so excess bytes never reach the disk: at 90 of 100, a chunk of 20
    // removes the whole part file.
    if (downloaded_ + static_cast<long long>(data.size()) > size_) {
        out_.error("\n文件 '" + file_.name + "' 收到的字节多于其大小" + std::to_string(size_) + "，已丢弃");
        stop_writing(true);
        return;
    }
    try {
        part_->append(data);
    } catch (const std::exception& e) {
        // The rest of this file is read and dropped; the next clone asks for it again.
        out_.error("写入文件失败：" + file_.name + " " + e.what());
        stop_writing(false);
        return;
    }
    downloaded_ += static_cast<long long>(data.size());
    // The full bar goes out with the end line that follows it.
    out_.show(pull_progress_text(size_, downloaded_), downloaded_ == size_);
}

bool PulledFile::on_end() {
    if (!part_) return false;
    if (downloaded_ != size_) {
        out_.error("\n文件 '" + file_.name + "' 下载不完整：已有" + std::to_string(downloaded_) + "字节，应为" +
                   std::to_string(size_) + "字节");
        // A short file keeps its part file for resuming. The count exceeds the size only if the
        // offset already did, since on_bytes refuses any excess.
        stop_writing(downloaded_ > size_);
        return false;
    }
    std::string digest;
    try {
        digest = part_->finish();
    } catch (const std::exception& e) {
        out_.error("写入文件失败：" + file_.name + " " + e.what());
        stop_writing(false);
        return false;
    }
    if (file_.md5 && digest != *file_.md5) {
        out_.error("\n文件 '" + file_.name + "' 校验失败：md5为" + digest + "，应为" + *file_.md5);
        stop_writing(true);
        return false;
    }
    std::error_code ec = part_->place(file_.local);
    // Reset before ec is looked at: if placing an unnamed file failed, the PartFile destructor
    // tries to link its bytes in at the part file's name.
    part_.reset();
    if (ec) {
        out_.error("无法写入文件：" + file_.local + " " + ec.message());
        return false;
    }
    out_.show(info_line("\nFile '" + file_.name + "' downloaded successfully."), false);
    return true;
}

void PulledFile::on_unexpected(const std::string& data) {
    out_.error("Unexpected message: " + data);
    stop_writing(false);
}

void PulledFile::stop_writing(bool discard) {
    if (discard && part_) part_->discard();
    part_.reset();
}

}  // namespace ds::sync
