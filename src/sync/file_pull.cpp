#include "sync/file_pull.h"

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>

#include "app/console.h"
#include "app/ds_error.h"
#include "app/site_config.h"
#include "service/api.h"
#include "service/environment.h"
#include "service/identity.h"
#include "service/url_quote.h"
#include "sync/file_pull_paths.h"
#include "sync/file_pull_receiver.h"
#include "sync/sync_connection.h"
#include "transport/websocket_client.h"
#include "workspace/current_dir.h"

namespace ds::sync {

namespace fs = std::filesystem;

namespace {

constexpr long long kPageSize = 1000;

std::string text_of(const util::Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return "";
    return it->is_string() ? it->get<std::string>() : util::dump_json(*it);
}

// One pull connection. Frames are handled on the connection's own thread as they arrive, so
// a slow disk slows the reading instead of piling frames up in memory; the caller waits for
// the end of each batch.
class PullConnection {
public:
    PullConnection(const std::string& url, std::string ds_name, std::string cwd)
        : ds_name_(std::move(ds_name)), cwd_(std::move(cwd)) {
        transport::WebSocketCallbacks callbacks;
        callbacks.on_open = [this] {
            debug_log("[连接打开]");
            notify([&] { opened_ = true; });
        };
        callbacks.on_message = [this](const std::string& data, bool binary) { on_message(data, binary); };
        callbacks.on_error = [this](const std::string& message) {
            error_log("[发生错误]" + message);
            notify([&] { error_ = message; });
        };
        callbacks.on_close = [this](int, const std::string&) {
            debug_log("[连接关闭]");
            notify([&] { ended_ = true; });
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

    void download_batch(const util::Json& tasks) {
        {
            std::lock_guard lock(mu_);
            if (ended_) return;
            receiver_ = std::make_unique<PullBatchReceiver>(ds_name_, cwd_);
            batch_done_ = false;
        }
        client_->send_text("BATCH_DOWNLOAD:" + util::dump_json(tasks));
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return batch_done_ || ended_; });
        receiver_.reset();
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

    void on_message(const std::string& data, bool binary) {
        std::lock_guard lock(mu_);
        if (!receiver_ || batch_done_) return;  // nothing asked for: dropped
        if (receiver_->on_frame(data, binary)) {
            batch_done_ = true;
            cv_.notify_all();
        }
    }

    std::string ds_name_;
    std::string cwd_;
    std::unique_ptr<transport::WebSocketClient> client_;
    std::mutex mu_;
    std::condition_variable cv_;
    bool opened_ = false;
    bool ended_ = false;
    bool batch_done_ = false;
    std::string error_;
    std::unique_ptr<PullBatchReceiver> receiver_;
};

// The tasks of one listing page: files missing here or of another size, with what is present.
util::Json page_tasks(const util::Json& page, const std::string& ds_name, const std::string& cwd) {
    util::Json tasks = util::Json::array();
    for (auto it = page.begin(); it != page.end(); ++it) {
        const std::string& name = it.key();
        auto local = get_download_file_name(name, ds_name, cwd);
        if (!local) {
            error_log("文件路径不在数据集目录下，不下载：" + name);
            continue;
        }
        long long listed = it->is_number() ? it->get<long long>() : 0;
        std::error_code ec;
        if (!fs::exists(*local, ec)) {
            tasks.push_back({{"name", name}, {"size", 0}});
            continue;
        }
        auto present = static_cast<long long>(fs::file_size(*local, ec));
        if (present != listed) tasks.push_back({{"name", name}, {"size", present}});
        else debug_log("File '" + name + "' is complete. Skipping...");
    }
    return tasks;
}

}  // namespace

void download_files(const std::string& version, const util::Json& ds) {
    std::string ds_id = text_of(ds, "dsId");
    std::string ds_name = text_of(ds, "dsName");
    long long count = service::api::get_clone_file_num(ds_id, version);
    if (count <= 0) return;
    long long pages = count / kPageSize + 1;

    // Query values are escaped so that no name can add or change a parameter.
    auto q = [](const std::string& value) { return service::percent_encode(value, ""); };
    std::string url = service::get_active_url(site_config().WS_ADDRESS_MANAGEMENT_FILE_PUSH) +
                      "/version/file/pull?userName=" + q(service::get_username()) + "&dsId=" + q(ds_id) +
                      "&version=" + q(version);
    std::string cwd = workspace::getcwd();
    PullConnection connection(url, ds_name, cwd);
    connection.open();
    for (long long page = 1; page <= pages; ++page) {
        util::Json listing = service::api::get_clone_files(ds_id, version, page);
        if (!listing.is_object() || listing.empty()) {
            debug_log("无需下载文件");
            continue;
        }
        util::Json tasks = page_tasks(listing, ds_name, cwd);
        if (!tasks.empty()) connection.download_batch(tasks);
    }
    connection.close();
}

}  // namespace ds::sync
