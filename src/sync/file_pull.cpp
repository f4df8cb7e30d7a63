#include "sync/file_pull.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "core/console.h"
#include "core/ds_error.h"
#include "core/site_config.h"
#include "core/worker_pool.h"
#include "service/api.h"
#include "sync/file_pull_listing.h"
#include "sync/file_pull_plan.h"
#include "sync/file_pull_receiver.h"
#include "sync/sync_connection.h"
#include "transport/websocket_client.h"
#include "util/ordered_worker.h"
#include "workspace/current_dir.h"

namespace ds::sync {

namespace {

constexpr long long kPageSize = 1000;
// Frames handed to the file writer at once at most, and waiting for it at most.
constexpr std::size_t kHandOverBytes = 256U * 1024U;
constexpr std::size_t kWriterBacklogBytes = 16U << 20;
// Threads writing small files beside the writer: with two, the writer's own share (reading the
// frames, keeping the order) is no longer what the files wait for.
constexpr std::size_t kSmallFileLanes = 2;

// Files of a batch that count as missing until they arrive (a longer local file is left alone).
long long awaited(const std::vector<PullFile>& files) {
    long long n = 0;
    for (const auto& file : files) n += file.keep_local ? 0 : 1;
    return n;
}

std::string text_of(const util::Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return "";
    return it->is_string() ? it->get<std::string>() : util::dump_json(*it);
}

struct ReceivedFrame {
    std::string data;
    bool binary = false;
};

// One pull connection. Its thread reads the frames and hands them, in order, to a writer thread
// that writes the files, so reading the next files and writing the last ones overlap; the writer's
// backlog is bounded, so a slow disk slows the reading instead of piling frames up in memory.
// The next batch may be asked for once the last one has arrived, while its files are still
// being written: the service does not wait for the writer to catch up.
class PullConnection {
public:
    explicit PullConnection(const std::string& url) {
        transport::WebSocketCallbacks callbacks;
        callbacks.on_open = [this] {
            debug_log("[连接打开]");
            notify([&] { opened_ = true; });
        };
        callbacks.on_message = [this](std::string data, bool binary) { on_message(std::move(data), binary); };
        callbacks.on_error = [this](const std::string& message) {
            error_log("[发生错误]" + message);
            notify([&] { error_ = message; });
        };
        callbacks.on_close = [this](int, const std::string& reason) {
            debug_log("[连接关闭]");
            // Seen by the writer after the frames that came before it.
            hand_over();
            writer_.queue(
                [this, reason] {
                    notify([&] {
                        if (!batches_.empty()) {
                            batches_.front()->flush_console();
                            error_log("文件下载连接中断" + (reason.empty() ? "" : "：" + reason));
                        }
                        ended_ = true;
                    });
                },
                0);
        };
        callbacks.on_heartbeat = [] { debug_log("HEARTBEAT..."); };
        transport::WebSocketOptions options = sync_connection_options();
        options.heartbeat_text = "HEARTBEAT";
        client_ = std::make_unique<transport::WebSocketClient>(url, std::move(callbacks), options);
    }

    ~PullConnection() { client_.reset(); }

    // Throws when the connection cannot be opened.
    void open() {
        client_->start();
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return opened_ || ended_; });
        if (!opened_) throw DsError("文件下载连接失败：" + (error_.empty() ? std::string("连接已关闭") : error_));
    }

    // Waits until the end of every asked batch has been read, or the writer is done with them
    // (a batch that went wrong ends early there).
    void wait_until_arrived() {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return arriving_ == 0 || batches_.empty() || ended_; });
    }

    // Asks for the files; they are received on the connection's threads while the caller goes
    // on. False when the connection has ended: then nothing was asked.
    bool start_batch(std::vector<PullFile> files) {
        util::Json tasks = util::Json::array();
        for (const auto& file : files) tasks.push_back({{"name", file.name}, {"size", file.offset}});
        PullBatchReceiver* batch = nullptr;
        {
            std::lock_guard lock(mu_);
            if (ended_) return false;
            batches_.push_back(std::make_unique<PullBatchReceiver>(std::move(files), &lanes_));
            batch = batches_.back().get();
            ++arriving_;
        }
        if (client_->send_text("BATCH_DOWNLOAD:" + util::dump_json(tasks))) return true;
        // Never asked for, so never answered: its files count as not in place.
        std::lock_guard lock(mu_);
        auto it = std::find_if(batches_.begin(), batches_.end(), [&](const auto& b) { return b.get() == batch; });
        if (it != batches_.end()) {
            unfinished_ += batch->unfinished();
            batches_.erase(it);
            --arriving_;
        }
        return true;
    }

    // Waits until every asked batch is written (or the connection has ended); the number of
    // their files not in place.
    long long finish_batches() {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return batches_.empty() || ended_; });
        long long unfinished = unfinished_;
        unfinished_ = 0;
        for (const auto& batch : batches_) unfinished += batch->unfinished();
        batches_.clear();
        return unfinished;
    }

    void close() {
        client_->close();
        client_->wait_ended(std::chrono::seconds(10));
    }

private:
    template <class F>
    void notify(F&& change) {
        {
            std::lock_guard lock(mu_);
            change();
        }
        cv_.notify_all();
    }

    // On the connection's thread. A file's frames go over together at its end (a small file is
    // one hand-over), a large file's as they add up; anything else at once.
    void on_message(std::string data, bool binary) {
        held_bytes_ += data.size();
        bool file_goes_on = binary ? held_bytes_ < kHandOverBytes : data.starts_with("START_FILE:");
        bool batch_arrived = !binary && data.starts_with("BATCH_COMPLETE");
        held_.push_back(ReceivedFrame{std::move(data), binary});
        if (!file_goes_on) hand_over();
        if (batch_arrived)
            notify([&] {
                if (arriving_ > 0) --arriving_;
            });
    }

    void hand_over() {
        if (held_.empty()) return;
        auto frames = std::make_shared<std::vector<ReceivedFrame>>(std::move(held_));
        held_.clear();
        std::size_t bytes = held_bytes_;
        held_bytes_ = 0;
        writer_.queue([this, frames] { receive(*frames); }, bytes);
    }

    // On the writer's thread: the frames go to the first batch not yet complete. The lock is
    // taken for one frame at a time, so the connection's thread can report an arrived batch
    // while a run of files is being written.
    void receive(const std::vector<ReceivedFrame>& frames) {
        for (const auto& frame : frames) {
            std::lock_guard lock(mu_);
            if (batches_.empty()) continue;  // nothing asked for: dropped
            if (batches_.front()->on_frame(frame.data, frame.binary)) {
                unfinished_ += batches_.front()->unfinished();
                batches_.pop_front();
                cv_.notify_all();
            }
        }
        // The console lines of the files written wait for more only while more is on its way.
        if (writer_.has_queued()) return;
        std::lock_guard lock(mu_);
        if (!batches_.empty()) batches_.front()->flush_console();
    }

    std::unique_ptr<transport::WebSocketClient> client_;
    std::mutex mu_;
    std::condition_variable cv_;
    bool opened_ = false;
    bool ended_ = false;
    std::string error_;
    WorkerPool lanes_{kSmallFileLanes};                       // before the batches, which use it
    std::deque<std::unique_ptr<PullBatchReceiver>> batches_;  // asked for, not yet complete, in order
    std::size_t arriving_ = 0;                                // asked for, end not yet read
    long long unfinished_ = 0;                                // files of completed batches not in place
    std::vector<ReceivedFrame> held_;                         // connection's thread only
    std::size_t held_bytes_ = 0;
    util::OrderedWorker writer_{kWriterBacklogBytes};  // last: runs what is queued before the rest goes
};

// Files of the version that did not end up in place.
struct PullShortfall {
    long long unfinished = 0;  // a rerun resumes them
    long long unplaced = 0;    // no place inside the dataset's directory

    std::string message() const {
        std::string text;
        if (unfinished > 0) text = "有" + std::to_string(unfinished) + "个文件未下载完整，请重新执行克隆命令继续下载";
        if (unplaced > 0)
            text += (text.empty() ? "" : "；") + std::string("有") + std::to_string(unplaced) +
                    "个文件的服务器路径不在数据集目录下，未下载";
        return text;
    }
};

// The files of one listing page to ask for; the others are in place or counted as missing.
std::vector<PullFile> page_files(const std::vector<ListedFile>& listing, PullPlanner& planner,
                                 PullShortfall& shortfall) {
    std::vector<PullFile> files;
    for (const auto& listed : listing) {
        PlannedFile planned = planner.plan(listed);
        switch (planned.step) {
            case PlanStep::Fetch: files.push_back(std::move(planned.file)); break;
            case PlanStep::Complete: break;
            case PlanStep::Unplaced: ++shortfall.unplaced; break;
            case PlanStep::Failed: ++shortfall.unfinished; break;
        }
    }
    return files;
}

}  // namespace

void download_files(const std::string& version, const util::Json& ds) {
    std::string ds_id = text_of(ds, "dsId");
    std::string ds_name = text_of(ds, "dsName");
    long long count = service::api::get_clone_file_num(ds_id, version);
    if (count <= 0) return;
    long long pages = count / kPageSize + 1;

    std::string url = service::api::file_pull_socket(ds_id, version);
    PullPlanner planner(ds_name, workspace::getcwd());
    PullConnection connection(url);
    connection.open();
    PullShortfall shortfall;
    // The files of the next page to ask for: listed and planned while the previous batch is
    // received, so the connection does not wait for them.
    auto next_page = [&](long long page) {
        auto listing = parse_listing_page(service::api::get_clone_files(ds_id, version, page), page);
        if (listing.empty()) debug_log("无需下载文件");
        return page_files(listing, planner, shortfall);
    };
    try {
        for (long long page = 1; page <= pages; ++page) {
            auto files = next_page(page);
            if (files.empty()) continue;
            // Asked for as soon as the last batch has arrived, while its files are still being
            // written: one batch at a time on the connection, and no wait for the disk.
            long long asked = awaited(files);
            connection.wait_until_arrived();
            // Once the connection has ended, the remaining pages are only counted.
            if (!connection.start_batch(std::move(files))) shortfall.unfinished += asked;
        }
        shortfall.unfinished += connection.finish_batches();
    } catch (...) {
        // A page that cannot be listed ends the download once the batches already asked for are in.
        connection.finish_batches();
        throw;
    }
    connection.close();
    if (shortfall.unfinished > 0 || shortfall.unplaced > 0) throw DsError(shortfall.message());
}

}  // namespace ds::sync
