#include "ws_file_pull.h"

#include <deque>
#include <optional>

#include "dataset_store.h"
#include "served_file.h"
#include "storage_tree.h"

namespace ds::platform {
namespace {

constexpr std::size_t kChunk = 4U * 1024U * 1024U;
// Chunks queued ahead of the socket: enough to keep it busy while the next one is read.
constexpr std::size_t kSendWindow = 2 * kChunk;

// A name and, optionally, the bytes the client holds: checked before any task is served.
bool valid_task(const Json& task) {
    if (!task.is_object()) return false;
    auto name = task.find("name");
    auto size = task.find("size");
    return name != task.end() && name->is_string() && (size == task.end() || size->is_number_unsigned());
}

struct PullTask {
    std::string name;         // as the client listed it; empty marks the end of a batch
    std::uintmax_t have = 0;  // bytes the client holds
};

class FilePullHandler : public WebSocketHandler, public std::enable_shared_from_this<FilePullHandler> {
public:
    FilePullHandler(std::filesystem::path ds_root, std::shared_ptr<WebSocketPeer> peer)
        : root_(std::move(ds_root)), peer_(std::move(peer)) {}

    void on_text(std::string_view text) override {
        static const std::string_view kRequest = "BATCH_DOWNLOAD:";
        if (text.substr(0, kRequest.size()) != kRequest) return;  // HEARTBEAT and the like
        Json tasks = Json::parse(text.substr(kRequest.size()), nullptr, false);
        if (!tasks.is_array()) {
            peer_->close(1003, "BATCH_DOWNLOAD needs a JSON array");
            return;
        }
        for (const auto& t : tasks) {
            if (!valid_task(t)) {
                peer_->close(1003, "BATCH_DOWNLOAD的每一项需要文本name和非负整数size");
                return;
            }
        }
        peer_->send_text("ACK_BATCH_DOWNLOAD:" + std::to_string(tasks.size()));
        // Each name is opened when its turn comes: a batch never holds more than one file open.
        for (const auto& t : tasks)
            queue_.push_back(
                PullTask{t["name"].get<std::string>(), t.contains("size") ? t["size"].get<std::uintmax_t>() : 0});
        queue_.push_back(PullTask{});
        if (!busy_) pump();
    }

    void on_binary(std::string_view) override {}
    void on_close(unsigned short, const std::string&) override { closed_ = true; }

private:
    // Sends steps (a start line, a chunk, an end line) until about a chunk's worth went out,
    // then waits until the socket has taken all but a window of what is queued: a large file
    // never sits in memory as a whole, and many small files go out without a turn each.
    void pump() {
        busy_ = true;
        std::size_t sent = 0;
        for (int steps = 0; steps < kStepsPerTurn && sent < kChunk; ++steps) {
            if (closed_ || queue_.empty()) {
                busy_ = false;
                return;
            }
            sent += step();
        }
        auto self = weak_from_this();
        peer_->post_when_queued_below(kSendWindow, [self] {
            if (auto me = self.lock()) me->pump();
        });
    }

    // One step of the front task; the bytes it queued.
    std::size_t step() {
        PullTask& task = queue_.front();
        if (task.name.empty()) {
            peer_->send_text("BATCH_COMPLETE");
            queue_.pop_front();
            return 0;
        }
        if (!file_) {
            file_ = root_.open(task.name);
            if (!file_) {
                queue_.pop_front();  // not a file of this dataset: nothing to send
                return 0;
            }
            size_ = file_->size();
            offset_ = std::min(task.have, size_);
            peer_->send_text("START_FILE:" + task.name + ":" + std::to_string(size_));
            return 0;
        }
        if (offset_ < size_) {
            std::string chunk =
                file_->read_at(offset_, static_cast<std::size_t>(std::min<std::uintmax_t>(kChunk, size_ - offset_)));
            if (chunk.empty()) offset_ = size_;  // shrank meanwhile: end it
            offset_ += chunk.size();
            std::size_t n = chunk.size();
            if (n > 0) peer_->send_binary(std::move(chunk));
            return n;
        }
        peer_->send_text("END_FILE");
        file_.reset();
        queue_.pop_front();
        return 0;
    }

    static constexpr int kStepsPerTurn = 300;

    ServedRoot root_;
    std::shared_ptr<WebSocketPeer> peer_;
    std::deque<PullTask> queue_;
    std::optional<ServedFile> file_;  // the front task's file, once started
    std::uintmax_t size_ = 0;
    std::uintmax_t offset_ = 0;
    bool busy_ = false;
    bool closed_ = false;
};

// The server owns handlers through unique_ptr; this forwards to a shared one so delayed steps
// can hold a weak reference.
class SharedHandler : public WebSocketHandler {
public:
    explicit SharedHandler(std::shared_ptr<FilePullHandler> inner) : inner_(std::move(inner)) {}
    void on_text(std::string_view text) override { inner_->on_text(text); }
    void on_binary(std::string_view bytes) override { inner_->on_binary(bytes); }
    void on_close(unsigned short code, const std::string& reason) override { inner_->on_close(code, reason); }

private:
    std::shared_ptr<FilePullHandler> inner_;
};

}  // namespace

std::unique_ptr<WebSocketHandler> make_file_pull_handler(PlatformContext& ctx, const HttpRequest& request,
                                                         std::shared_ptr<WebSocketPeer> peer) {
    Json ds = find_dataset_by_id(ctx.db, request.param("dsId"));
    if (ds.is_null()) return nullptr;
    auto paths = storage_paths(ctx.storage_root, ds["dsName"].get<std::string>());
    return std::make_unique<SharedHandler>(std::make_shared<FilePullHandler>(paths.ds_path, std::move(peer)));
}

}  // namespace ds::platform
