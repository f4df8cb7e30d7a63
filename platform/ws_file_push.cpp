#include "ws_file_push.h"

#include <cctype>
#include <filesystem>

#include "dataset_store.h"
#include "file_store.h"
#include "storage_tree.h"
#include "upload_sink.h"
#include "util/md5.h"
#include "util/uuid.h"

namespace ds::platform {

namespace {

namespace fs = std::filesystem;

std::string text_or(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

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

class FilePushHandler : public WebSocketHandler {
public:
    FilePushHandler(PlatformContext& ctx, std::shared_ptr<WebSocketPeer> peer, Json dataset)
        : ctx_(ctx),
          peer_(std::move(peer)),
          ds_id_(dataset["dsId"].get<std::string>()),
          paths_(storage_paths(ctx.storage_root, dataset["dsName"].get<std::string>())) {}

    void on_text(std::string_view text) override {
        Json message = Json::parse(text, nullptr, false);
        if (!message.is_object()) return fail("报文不是JSON对象");
        std::string type = text_or(message, "type");
        try {
            if (type == "start") start(text_or(message, "event"), message.value("fileAttr", Json::object()));
            else if (type == "end") end();
            else if (type == "finish") {
                // Recorded before the close goes out: a client that reconnects as soon as it sees
                // the close finds its completed files and its partial upload.
                record_completed();
                keep_partial();
                peer_->close(1000, "");
            }
        } catch (const std::exception& e) {
            fail(std::string("处理失败:") + e.what());
        }
    }

    void on_binary(std::string_view bytes) override {
        if (!accept_bytes(bytes.size())) return;
        sink_.add(bytes);
        if (sink_.failed()) fail("写入失败:" + name_);
    }

    void on_binary_frame(std::unique_ptr<FrameBytes> frame) override {
        if (!accept_bytes(frame->view().size())) return;
        sink_.add(std::move(frame));
        if (sink_.failed()) fail("写入失败:" + name_);
    }

    void on_close(unsigned short, const std::string&) override {
        record_completed();
        keep_partial();
    }

private:
    // Counts the bytes of a frame that belongs to the file being received; false for heartbeats,
    // bytes of files not being received, and bytes beyond the announced size (which fail it).
    bool accept_bytes(std::size_t size) {
        if (!open_ || size == 0) return false;
        if (received_ + static_cast<long long>(size) > size_) {
            discard("文件大小不一致:" + name_ + " 超过" + std::to_string(size_));
            return false;
        }
        received_ += static_cast<long long>(size);
        return true;
    }

    void fail(const std::string& reason) {
        record_completed();
        keep_partial();
        if (peer_->is_open()) peer_->close(1011, reason);
    }

    // An interrupted file stays partial: its recorded size lets the next push resume.
    void keep_partial() {
        if (!open_) return;
        sink_.close();
        open_ = false;
        std::error_code ec;
        fs::rename(receiving_, partial_path(), ec);
        record_partial_upload(ctx_, ds_id_, name_, md5_, received_);
    }

    // Where an interrupted upload of this file waits for the next connection; named from
    // digests only, whatever the client sent.
    fs::path partial_path() const { return paths_.ds_path / ".partial" / (md5_ + "-" + util::str_md5(name_)); }

    void start(const std::string& event, const Json& attr) {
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
        fs::create_directories(partial_path().parent_path());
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
        if (!sink_.open(receiving_, offset)) throw std::runtime_error("cannot open the upload file");
        received_ = offset;
        open_ = true;
    }

    // Bytes that are not the announced file are not kept: neither as the file nor as a
    // partial upload to resume from.
    void discard(const std::string& reason) {
        if (open_) {
            sink_.close();
            open_ = false;
        }
        std::error_code ec;
        fs::remove(receiving_, ec);
        forget_partial_upload(ctx_, ds_id_, name_, md5_);
        fail(reason);
    }

    void end() {
        if (skip_bytes_) {
            // Already held: the file joins the working version as it is.
            skip_bytes_ = false;
            completed(name_, md5_, size_);
            return;
        }
        if (!open_) throw std::invalid_argument("没有正在接收的文件");
        bool written = sink_.close();
        open_ = false;
        if (!written) return discard("写入失败:" + name_);
        if (received_ != size_)
            return discard("文件大小不一致:" + name_ + " " + std::to_string(received_) + "/" + std::to_string(size_));
        // Raw files are announced with their content's md5; an extra file's md5 is a per-push
        // token, so only its size can be checked.
        std::string digest = sink_.digest();
        if (event_ == "raw_data_add" && digest != lower(md5_)) return discard("文件校验失败,md5不一致:" + name_);
        fs::create_directories(target_.parent_path());
        fs::rename(receiving_, target_);
        if (event_ == "raw_data_add") completed(name_, md5_, size_);
        else forget_partial_upload(ctx_, ds_id_, name_, md5_);
    }

    // Completed files join the working version in batches: one transaction for many small
    // files. The batch is written before the connection ends and before any failure shows.
    void completed(const std::string& name, const std::string& md5, long long size) {
        completed_.push_back(CompletedUpload{name, md5, size});
        completed_bytes_ += size;
        if (completed_.size() >= kCompletedBatch || completed_bytes_ >= kCompletedBatchBytes) record_completed();
    }

    void record_completed() {
        std::vector<CompletedUpload> batch;
        batch.swap(completed_);
        completed_bytes_ = 0;
        complete_uploads(ctx_, ds_id_, kTempVersion, batch);
    }

    PlatformContext& ctx_;
    std::shared_ptr<WebSocketPeer> peer_;
    std::string ds_id_;
    StoragePaths paths_;
    std::string event_, name_, md5_;
    long long size_ = 0;
    long long received_ = 0;
    fs::path target_;
    fs::path receiving_;  // this connection's file of the upload in progress
    UploadSink sink_;
    std::vector<CompletedUpload> completed_;  // not yet recorded
    long long completed_bytes_ = 0;
    bool open_ = false;
    bool skip_bytes_ = false;
    const std::string connection_token_ = util::uuid4_text();
    unsigned long long received_files_ = 0;
};

}  // namespace

std::unique_ptr<WebSocketHandler> make_file_push_handler(PlatformContext& ctx, const HttpRequest& request,
                                                         std::shared_ptr<WebSocketPeer> peer) {
    Json dataset = find_dataset_by_id(ctx.db, request.param("dsId"));
    if (dataset.is_null()) return nullptr;
    return std::make_unique<FilePushHandler>(ctx, std::move(peer), dataset);
}

}  // namespace ds::platform
