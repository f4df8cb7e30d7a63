#include "sync/file_pull_receiver.h"

#include <filesystem>
#include <system_error>

#include "app/console.h"
#include "sync/file_pull_paths.h"

namespace ds::sync {

namespace fs = std::filesystem;

namespace {

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

// The file's directory, links resolved, lies inside the dataset's directory below cwd, and the
// file itself is no link.
bool PullBatchReceiver::stays_in_dataset_dir(const std::string& local) const {
    std::error_code ec;
    fs::path root = fs::weakly_canonical(fs::path(cwd_) / ds_name_, ec);
    if (ec) return false;
    fs::path dir = fs::weakly_canonical(fs::path(local).parent_path(), ec);
    if (ec) return false;
    auto rel = dir.lexically_relative(root);
    if (rel.empty() || *rel.begin() == "..") return false;
    return !fs::is_symlink(local, ec);
}

PullBatchReceiver::PullBatchReceiver(std::string ds_name, std::string cwd)
    : ds_name_(std::move(ds_name)), cwd_(std::move(cwd)) {}

PullBatchReceiver::~PullBatchReceiver() { end_file(); }

bool PullBatchReceiver::on_frame(const std::string& data, bool binary) {
    if (receiving_) {
        in_file(data, binary);
        return false;
    }
    return between_files(data, binary);
}

bool PullBatchReceiver::between_files(const std::string& data, bool binary) {
    if (binary) return false;  // bytes outside a file
    bool after_skip = just_skipped_;
    just_skipped_ = false;
    if (starts_with(data, "ACK_BATCH_DOWNLOAD:")) {
        debug_log("ACK_BATCH_DOWNLOAD.");
        return false;
    }
    if (starts_with(data, "START_FILE:")) {
        debug_log(data);
        return start_file(data);
    }
    if (starts_with(data, "BATCH_COMPLETE")) {
        debug_log("Batch download completed.");
        return true;
    }
    // A service may close a file it had nothing to send for; that is no reason to give up
    // the rest of the batch.
    if (after_skip && starts_with(data, "END_FILE")) return false;
    error_log("file_pull Unexpected message: " + data);
    return true;
}

bool PullBatchReceiver::start_file(const std::string& frame) {
    auto start = parse_start_file(frame);
    if (!start) {
        error_log("data format error, data: " + frame);
        return true;
    }
    auto local = get_download_file_name(start->name, ds_name_, cwd_);
    file_name_ = start->name;
    size_ = start->size;
    downloaded_ = 0;
    if (!local) {
        // Never requested, so never expected: its bytes are read and dropped.
        error_log("文件路径不在数据集目录下，不下载：" + start->name);
        receiving_ = true;
        return false;
    }
    std::error_code ec;
    fs::create_directories(fs::path(*local).parent_path(), ec);
    if (!stays_in_dataset_dir(*local)) {
        // A link in the workspace (raws of an earlier linked clone, say) would carry the
        // bytes onto shared storage.
        error_log("文件路径经链接指向数据集目录之外，不下载：" + start->name);
        receiving_ = true;
        return false;
    }
    bool present = fs::exists(*local, ec);
    if (present) {
        downloaded_ = static_cast<long long>(fs::file_size(*local, ec));
        print_log("文件: " + *local + "存在， size:" + std::to_string(downloaded_));
        if (downloaded_ >= size_) {
            just_skipped_ = true;
            return false;
        }
    }
    out_.open(*local, std::ios::binary | (present ? std::ios::app : std::ios::trunc));
    if (!out_) {
        error_log("无法写入文件：" + *local);
        receiving_ = true;
        return false;
    }
    receiving_ = true;
    writing_ = true;
    pull_progress_bar(size_, downloaded_);
    return false;
}

void PullBatchReceiver::in_file(const std::string& data, bool binary) {
    if (binary) {
        if (!writing_) return;
        out_.write(data.data(), static_cast<std::streamsize>(data.size()));
        if (!out_) {
            // The rest of this file is read and dropped; the next clone asks for it again.
            error_log("写入文件失败：" + file_name_);
            out_.close();
            writing_ = false;
            return;
        }
        downloaded_ += static_cast<long long>(data.size());
        pull_progress_bar(size_, downloaded_);
        return;
    }
    if (starts_with(data, "END_FILE")) {
        if (writing_) print_log("\nFile '" + file_name_ + "' downloaded successfully.");
    } else {
        error_log("Unexpected message: " + data);
    }
    end_file();
}

void PullBatchReceiver::end_file() {
    if (out_.is_open()) out_.close();
    receiving_ = false;
    writing_ = false;
}

}  // namespace ds::sync
