#include "upload_receiver.h"

#include <cctype>
#include <cerrno>
#include <iostream>

#include "dataset_store.h"
#include "json_input.h"
#include "util/md5.h"
#include "util/uuid.h"

namespace ds::platform {

namespace fs = std::filesystem;

namespace {

long long number_or(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_number_integer() ? it->get<long long>() : 0;
}

// The md5 names the partial upload on disk: only a real digest may do that.
bool is_md5_digest(const std::string& text) {
    return text.size() == 32 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

std::string lower(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Completed files recorded together; a large file is recorded at once, as waiting for more
// would only delay it.
constexpr std::size_t kCompletedBatch = 500;
constexpr long long kCompletedBatchBytes = 64LL << 20;

}  // namespace

UploadReceiver::UploadReceiver(PlatformContext& ctx, std::shared_ptr<WebSocketPeer> peer, std::string ds_id,
                               StoragePaths paths)
    : ctx_(ctx),
      peer_(std::move(peer)),
      ds_id_(std::move(ds_id)),
      paths_(std::move(paths)),
      connection_token_(util::uuid4_text()) {}

void UploadReceiver::run(UploadStep& step) {
    using Kind = UploadStep::Kind;
    try {
        switch (step.kind) {
            case Kind::Start: return start(step.event, step.attr);
            case Kind::Bytes: return add_bytes(std::move(step.frame));
            case Kind::End: return end();
            case Kind::Finish:
                // Recorded before the close goes out: a client that reconnects as soon as it
                // sees the close finds its completed files and its partial upload.
                record_completed();
                keep_partial();
                return peer_->close(1000, "");
            case Kind::Fail: return fail(step.reason);
            case Kind::Closed: record_completed(); return keep_partial();
        }
    } catch (const std::exception& e) {
        if (step.kind == Kind::Closed) {
            std::cerr << "ds-platform: WebSocket close failed: " << e.what() << std::endl;
        } else if (step.kind == Kind::Bytes) {
            if (peer_->is_open()) peer_->close(1011, std::string("服务内部错误: ") + e.what());
        } else {
            fail(std::string("处理失败:") + e.what());
        }
    }
}

void UploadReceiver::add_bytes(std::unique_ptr<FrameBytes> frame) {
    if (!accept_bytes(frame->view().size())) return;
    sink_.add(std::move(frame));
    if (sink_.failed()) fail("写入失败:" + name_);
}

// Counts the bytes of a frame that belongs to the file being received; false for heartbeats,
// bytes of files not being received, and bytes beyond the announced size (which fail it).
bool UploadReceiver::accept_bytes(std::size_t size) {
    if (!open_ || size == 0) return false;
    if (received_ + static_cast<long long>(size) > size_) {
        discard("文件大小不一致:" + name_ + " 超过" + std::to_string(size_));
        return false;
    }
    received_ += static_cast<long long>(size);
    return true;
}

void UploadReceiver::fail(const std::string& reason) {
    record_completed();
    keep_partial();
    if (peer_->is_open()) peer_->close(1011, reason);
}

// An interrupted file stays partial: its recorded size lets the next push resume.
void UploadReceiver::keep_partial() {
    if (!open_) return;
    sink_.finish();
    open_ = false;
    std::error_code kept = sink_.place(partial_path());
    sink_.close();
    if (!kept) record_partial_upload(ctx_, ds_id_, name_, md5_, received_);
}

// Where an interrupted upload of this file waits for the next connection; named from
// digests only, whatever the client sent.
fs::path UploadReceiver::partial_path() const {
    return paths_.ds_path / ".partial" / (md5_ + "-" + util::str_md5(name_));
}

void UploadReceiver::start(const std::string& event, const Json& attr) {
    if (open_) throw std::invalid_argument("上一个文件未结束");
    event_ = event;
    name_ = text_or(attr, "name");
    md5_ = text_or(attr, "md5");
    if (!is_md5_digest(md5_)) throw std::invalid_argument("md5必须是32位十六进制数字");
    size_ = number_or(attr, "size");
    if (event == "extra_data_add") target_ = contained_path(paths_.extras / kTempVersion, name_);
    else if (event == "raw_data_add") target_ = contained_path(paths_.raws, name_);
    else throw std::invalid_argument("未知事件:" + event);
    FileState state = file_state(ctx_, ds_id_, name_, md5_);
    skip_bytes_ = state.exist && event == "raw_data_add";
    if (skip_bytes_) return;
    // The client resumes at the offset it was told; anything beyond it is dropped.
    long long offset = std::min(number_or(attr, "uploaded"), state.uploaded);
    // Each connection receives into a file of its own, so two connections sending the same
    // file never write into one; a resumed upload takes the waiting partial file over.
    // Named from a random token of the connection and a count: unique without asking for
    // randomness (or the uuid daemon) for every file.
    receiving_ = partial_path().string() + "." + connection_token_ + "-" + std::to_string(++received_files_);
    std::error_code taken;
    if (offset > 0) fs::rename(partial_path(), receiving_, taken);
    if (offset > 0 && !taken && static_cast<long long>(fs::file_size(receiving_)) >= offset) {
        fs::resize_file(receiving_, static_cast<std::uintmax_t>(offset));
    } else {
        offset = 0;
    }
    // Bytes an earlier connection left are read once; everything after them is hashed as it arrives.
    // The directories are made when the first file finds them missing, not looked for every time.
    bool opened = sink_.open(receiving_, offset);
    if (!opened && errno == ENOENT) {
        fs::create_directories(receiving_.parent_path());
        opened = sink_.open(receiving_, offset);
    }
    if (!opened) throw std::runtime_error("cannot open the upload file");
    received_ = offset;
    open_ = true;
}

// Bytes that are not the announced file are not kept: neither as the file nor as a
// partial upload to resume from.
void UploadReceiver::discard(const std::string& reason) {
    sink_.close();
    open_ = false;
    std::error_code ec;
    fs::remove(receiving_, ec);
    forget_partial_upload(ctx_, ds_id_, name_, md5_);
    fail(reason);
}

void UploadReceiver::end() {
    if (skip_bytes_) {
        // Already held: the file joins the working version as it is.
        skip_bytes_ = false;
        completed(name_, md5_, size_);
        return;
    }
    if (!open_) throw std::invalid_argument("没有正在接收的文件");
    bool written = sink_.finish();
    open_ = false;
    if (!written) return discard("写入失败:" + name_);
    if (received_ != size_)
        return discard("文件大小不一致:" + name_ + " " + std::to_string(received_) + "/" + std::to_string(size_));
    // Raw files are announced with their content's md5; an extra file's md5 is a per-push
    // token, so only its size can be checked.
    std::string digest = sink_.digest();
    if (event_ == "raw_data_add" && digest != lower(md5_)) return discard("文件校验失败,md5不一致:" + name_);
    std::error_code moved = sink_.place(target_);
    if (moved == std::errc::no_such_file_or_directory) {
        fs::create_directories(target_.parent_path());
        moved = sink_.place(target_);
    }
    if (moved) {
        sink_.close();
        throw fs::filesystem_error("rename", receiving_, target_, moved);
    }
    if (event_ == "raw_data_add") completed(name_, md5_, size_);
    else forget_partial_upload(ctx_, ds_id_, name_, md5_);
}

// Completed files join the working version in batches: one transaction for many small
// files. The batch is written before the connection ends and before any failure shows.
void UploadReceiver::completed(const std::string& name, const std::string& md5, long long size) {
    completed_.push_back(CompletedUpload{name, md5, size});
    completed_bytes_ += size;
    if (completed_.size() >= kCompletedBatch || completed_bytes_ >= kCompletedBatchBytes) record_completed();
}

void UploadReceiver::record_completed() {
    std::vector<CompletedUpload> batch;
    batch.swap(completed_);
    completed_bytes_ = 0;
    complete_uploads(ctx_, ds_id_, kTempVersion, batch);
}

}  // namespace ds::platform
