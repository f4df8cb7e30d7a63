#include "ws_file_pull.h"

#include <deque>
#include <fstream>

#include "dataset_store.h"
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
    std::filesystem::path file;
    std::string name;  // as the client listed it
    std::uintmax_t offset = 0;
    std::uintmax_t size = 0;
};

class FilePullHandler : public WebSocketHandler, public std::enable_shared_from_this<FilePullHandler> {
public:
    FilePullHandler(std::filesystem::path ds_root, std::shared_ptr<WebSocketPeer> peer)
        : ds_root_(std::move(ds_root)), peer_(std::move(peer)) {}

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
        for (const auto& t : tasks) {
            auto task = resolve(t["name"].get<std::string>());
            if (!task) continue;  // not a file of this dataset: nothing to send
            std::uintmax_t have = t.contains("size") ? t["size"].get<std::uintmax_t>() : 0;
            task->offset = std::min(have, task->size);
            queue_.push_back(*task);
        }
        queue_.push_back(PullTask{});  // marks the end of the batch
        if (!busy_) pump();
    }

    void on_binary(std::string_view) override {}
    void on_close(unsigned short, const std::string&) override { closed_ = true; }

private:
    // Only regular files below the dataset's own storage directory are served.
    std::optional<PullTask> resolve(const std::string& name) const {
        if (has_control_characters(name)) return std::nullopt;
        std::error_code ec;
        // The storage directory is resolved once per connection; each name is resolved in full.
        if (real_root_.empty()) real_root_ = std::filesystem::weakly_canonical(ds_root_, ec);
        if (ec || real_root_.empty()) return std::nullopt;
        auto real = std::filesystem::weakly_canonical(name, ec);
        if (ec || real.empty()) return std::nullopt;
        auto rel = real.lexically_relative(real_root_);
        if (rel.empty() || rel.native().rfind("..", 0) == 0 || !std::filesystem::is_regular_file(real, ec))
            return std::nullopt;
        PullTask task;
        task.file = real;
        task.name = name;
        task.size = std::filesystem::file_size(real, ec);
        if (ec) return std::nullopt;
        return task;
    }

    // Sends one step (a start line, one chunk, or an end line) per strand turn, and the next
    // only when the socket has taken all but a window of what is queued, so a large file never
    // sits in memory as a whole.
    void pump() {
        busy_ = true;
        if (closed_ || queue_.empty()) {
            busy_ = false;
            return;
        }
        PullTask& task = queue_.front();
        if (task.file.empty()) {
            peer_->send_text("BATCH_COMPLETE");
            queue_.pop_front();
        } else if (!started_) {
            peer_->send_text("START_FILE:" + task.name + ":" + std::to_string(task.size));
            started_ = true;
            in_ = std::ifstream(task.file, std::ios::binary);
            in_.seekg(static_cast<std::streamoff>(task.offset));
        } else if (task.offset < task.size) {
            std::string chunk(static_cast<std::size_t>(std::min<std::uintmax_t>(kChunk, task.size - task.offset)),
                              '\0');
            in_.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            chunk.resize(static_cast<std::size_t>(in_.gcount()));
            if (chunk.empty()) task.offset = task.size;  // shrank meanwhile: end it
            task.offset += chunk.size();
            if (!chunk.empty()) peer_->send_binary(std::move(chunk));
        } else {
            peer_->send_text("END_FILE");
            started_ = false;
            in_ = std::ifstream();
            queue_.pop_front();
        }
        auto self = weak_from_this();
        peer_->post_when_queued_below(kSendWindow, [self] {
            if (auto me = self.lock()) me->pump();
        });
    }

    std::filesystem::path ds_root_;
    mutable std::filesystem::path real_root_;  // ds_root_ with its links resolved, once
    std::shared_ptr<WebSocketPeer> peer_;
    std::deque<PullTask> queue_;
    std::ifstream in_;  // the file being sent
    bool started_ = false;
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
