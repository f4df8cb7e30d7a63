#include "ws_file_push.h"

#include <chrono>

#include "dataset_store.h"
#include "json_input.h"
#include "storage_tree.h"
#include "upload_receiver.h"
#include "util/ordered_worker.h"

namespace ds::platform {

namespace {

// A file's steps are handed to the worker together once it ends, as soon as this many bytes of
// it wait, or after a moment when nothing more comes: one hand-over per small file, large files
// streamed, and a file that stops half-way still answered.
constexpr std::size_t kHandOverBytes = 256U * 1024U;
constexpr std::chrono::milliseconds kHandOverTime{10};
// Frames waiting for the worker; the connection reads on once they are written.
constexpr std::size_t kPendingBytes = 8U * 1024U * 1024U;

// Frames are parsed and ordered on the connection's strand; the receiving (state query, file
// writes, md5, rename, records) runs on the connection's worker, so that the next file's frames
// are read while the last one is written.
class FilePushHandler : public WebSocketHandler {
public:
    FilePushHandler(PlatformContext& ctx, std::shared_ptr<WebSocketPeer> peer, Json dataset)
        : peer_(peer),
          receiver_(ctx, std::move(peer), dataset["dsId"].get<std::string>(),
                    storage_paths(ctx.storage_root, dataset["dsName"].get<std::string>())) {}

    ~FilePushHandler() override {
        if (!closed_) on_close(0, "");
    }

    void on_text(std::string_view text) override { on_message(Json::parse(text, nullptr, false)); }

    void on_parsed_text(std::string_view text, const Json* parsed) override {
        if (parsed) on_message(*parsed);
        else on_text(text);
    }

    void on_binary(std::string_view bytes) override {
        if (!bytes.empty()) on_binary_frame(std::make_unique<OwnedBytes>(std::string(bytes)));
    }

    void on_binary_frame(std::unique_ptr<FrameBytes> frame) override {
        if (frame->view().empty()) return;  // a heartbeat
        add({.kind = UploadStep::Kind::Bytes, .frame = std::move(frame)});
    }

    // What the connection brought is recorded before anything else happens on this strand, as
    // if it had been received here: a client that reconnects at once resumes from it.
    void on_close(unsigned short, const std::string&) override {
        closed_ = true;
        add({.kind = UploadStep::Kind::Closed});
        worker_.wait_idle();
    }

private:
    void on_message(const Json& message) {
        if (!message.is_object()) return add({.kind = UploadStep::Kind::Fail, .reason = "报文不是JSON对象"});
        std::string type = text_or(message, "type");
        if (type == "start") {
            add({.kind = UploadStep::Kind::Start,
                 .event = text_or(message, "event"),
                 .attr = message.value("fileAttr", Json::object())});
        } else if (type == "end") {
            add({.kind = UploadStep::Kind::End});
        } else if (type == "finish") {
            add({.kind = UploadStep::Kind::Finish});
        }
    }

    struct OwnedBytes : FrameBytes {
        explicit OwnedBytes(std::string bytes) : bytes_(std::move(bytes)) {}
        std::string_view view() const override { return bytes_; }
        std::string bytes_;
    };

    void add(UploadStep step) {
        bool hand_over = step.kind != UploadStep::Kind::Start && step.kind != UploadStep::Kind::Bytes;
        if (step.frame) held_bytes_ += step.frame->view().size();
        held_->push_back(std::move(step));
        if (hand_over || held_bytes_ >= kHandOverBytes) return flush();
        if (timed_) return;
        timed_ = true;
        // The timer runs on this strand, and only while the connection (and so this handler) lasts.
        peer_->post_after(kHandOverTime, [this] {
            timed_ = false;
            if (!held_->empty()) flush();
        });
    }

    void flush() {
        auto steps = std::move(held_);
        held_ = std::make_shared<std::vector<UploadStep>>();
        std::size_t bytes = held_bytes_;
        held_bytes_ = 0;
        worker_.queue(
            [receiver = &receiver_, steps] {
                for (auto& step : *steps) receiver->run(step);
            },
            bytes);
    }

    std::shared_ptr<WebSocketPeer> peer_;
    UploadReceiver receiver_;
    std::shared_ptr<std::vector<UploadStep>> held_ = std::make_shared<std::vector<UploadStep>>();
    std::size_t held_bytes_ = 0;
    bool closed_ = false;
    bool timed_ = false;                         // a hand-over of what is held is due after a moment
    util::OrderedWorker worker_{kPendingBytes};  // last: runs what is queued before the rest goes
};

}  // namespace

std::unique_ptr<WebSocketHandler> make_file_push_handler(PlatformContext& ctx, const HttpRequest& request,
                                                         std::shared_ptr<WebSocketPeer> peer) {
    Json dataset = find_dataset_by_id(ctx.db, request.param("dsId"));
    if (dataset.is_null()) return nullptr;
    return std::make_unique<FilePushHandler>(ctx, std::move(peer), dataset);
}

}  // namespace ds::platform
