#include "sync/batch_update_sender.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "app/console.h"
#include "app/ds_error.h"
#include "app/site_config.h"
#include "service/identity.h"
#include "service/url_quote.h"
#include "sync/connection_state.h"
#include "sync/push_batches.h"
#include "sync/push_messages.h"
#include "sync/push_progress.h"
#include "sync/sync_connection.h"
#include "transport/websocket_client.h"
#include "util/text_split.h"
#include "util/uuid.h"

namespace ds::sync {

using namespace std::chrono_literals;

namespace {

constexpr const char* kEvent = "raw_ann_update";
constexpr std::size_t kCollectMax = 10000;
constexpr std::size_t kDebugEvery = 10000;
constexpr int kAccepted = 10001;
constexpr int kRejected = 11004;

// The batch-update connection: acknowledgements and the platform's verdict on the datasets,
// written by the receive thread and read by the sender.
class BatchUpdateConnection {
public:
    BatchUpdateConnection(const std::string& url, const DatasetSamples& samples) : samples_(samples) {
        transport::WebSocketCallbacks callbacks;
        callbacks.on_open = [] { debug_log("[连接打开]"); };
        callbacks.on_message = [this](const std::string& data, bool binary) {
            if (!binary) on_message(data);
        };
        callbacks.on_error = [this](const std::string& message) {
            state_.set_error();
            print_format_log("[发生错误]" + message);
        };
        callbacks.on_close = [this](int, const std::string& reason) {
            debug_log("[连接关闭]");
            if (reason.empty()) return;
            state_.set_error();
            print_format_log("[发生错误,推送失败]");
            print_log(reason);
        };
        client_ = std::make_unique<transport::WebSocketClient>(url, std::move(callbacks), sync_connection_options());
    }

    bool start() {
        client_->start();
        client_->wait_ended(1000ms);
        return client_->running();
    }
    bool running() const { return client_->running(); }
    void wait_ended(std::chrono::milliseconds limit) { client_->wait_ended(limit); }
    bool send(const util::Json& message) { return client_->send_text(util::dump_json(message)); }
    void close() { client_->close(); }
    ConnectionState& state() { return state_; }
    bool accepted() const { return accepted_; }
    bool rejected() const {
        std::lock_guard lock(mu_);
        return !rejected_.empty();
    }
    std::string record_id() const {
        std::lock_guard lock(mu_);
        return record_id_;
    }

private:
    void on_message(const std::string& text) {
        debug_log("接收到消息:" + text);
        util::Json reply = util::Json::parse(text, nullptr, false);
        int code = reply.is_object() && reply.contains("code") && reply["code"].is_number_integer()
                       ? reply["code"].get<int>()
                       : -1;
        util::Json data = reply.is_object() ? reply.value("data", util::Json::object()) : util::Json::object();
        if (!data.is_object()) data = util::Json::object();
        if (code == 0) {
            auto id = data.find("requestId");
            if (id != data.end() && id->is_string()) state_.acknowledge(id->get<std::string>());
        } else if (code == kAccepted) {
            {
                std::lock_guard lock(mu_);
                auto id = data.find("recordId");
                record_id_ = id == data.end() || id->is_null() ? "" : id->is_string() ? id->get<std::string>() : id->dump();
            }
            accepted_ = true;
        } else if (code == kRejected) {
            warn_rejected(data.value("errDsIds", std::string()));
            client_->close();
        } else {
            warn_log("未知的响应:" + text);
        }
    }

    void warn_rejected(const std::string& joined) {
        std::vector<std::string> ids = util::split_on(joined, ';');
        {
            std::lock_guard lock(mu_);
            rejected_ = ids;
        }
        for (const auto& ds_id : ids) {
            for (const auto& [id, samples] : samples_) {
                if (id != ds_id) continue;
                for (std::size_t i = 0; i < samples.size() && i < 5; ++i) {
                    const util::Json& sid = samples[i]["sample_id"];
                    warn_log("数据集最新版本为临时版本，不可以批量更新，如需批量更新，请先发布正式版本。数据集id：" + ds_id +
                             ",示例样本id" + std::to_string(i + 1) + "：" + (sid.is_string() ? sid.get<std::string>() : sid.dump()));
                }
            }
        }
    }

    const DatasetSamples& samples_;
    std::unique_ptr<transport::WebSocketClient> client_;
    ConnectionState state_;
    std::atomic<bool> accepted_{false};
    mutable std::mutex mu_;
    std::vector<std::string> rejected_;
    std::string record_id_;
};

std::size_t distinct_samples(const std::vector<util::Json>& batch) {
    std::set<std::string> ids;
    for (const auto& v : batch) ids.insert(v.value("sampleId", util::Json()).dump());
    return ids.size();
}

void batch_text_push(BatchUpdateConnection& ws, const std::vector<util::Json>& values) {
    for (const auto& batch : cut_batches(values, true)) {
        ws.send(batch_message(ws.state().new_request_id(), kEvent, true, batch));
        print_progress(static_cast<long long>(distinct_samples(batch)));
        while (ws.state().in_processing() && ws.running()) std::this_thread::sleep_for(10ms);
    }
}

util::Json update_value(const util::Json& entry) {
    std::string seg = entry.value("seg_id", std::string());
    util::Json params = {{"name", ""},
                         {"sample_id", entry.value("sample_id", util::Json())},
                         {"seg_id", seg},
                         {"annotation_type", seg.empty() ? "COMMON" : "SAMPLE"},
                         {"annotations", entry}};
    return raw_ann_format(params);
}

void send_raw_data_ann(BatchUpdateConnection& ws, const DatasetSamples& ds_samples) {
    debug_log("发送原始数据标注...");
    long long total = 0;
    for (const auto& [id, samples] : ds_samples) total += static_cast<long long>(samples.size());
    init_push_monitor(total);
    print_event_begin_log(kEvent);
    std::size_t counter = 0;
    for (const auto& [ds_id, samples] : ds_samples) {
        if (!ws.running()) return;
        print_log("开始更新数据集:" + ds_id);
        ws.send({{"requestId", ws.state().new_request_id()}, {"type", "start"}, {"event", kEvent}, {"dsId", ds_id}});
        std::vector<util::Json> values;
        for (const auto& sample : samples) {
            auto entries = sample.find("annotation");
            if (entries != sample.end() && entries->is_array())
                for (const auto& entry : *entries) values.push_back(update_value(entry));
            if (++counter % kDebugEvery == 0) debug_log("已加载：" + std::to_string(counter));
            // Checked after a whole sample, so a sample's values travel together.
            if (values.size() > kCollectMax) {
                batch_text_push(ws, values);
                values.clear();
            }
        }
        batch_text_push(ws, values);
        ws.send(group_end_message(ws.state().new_request_id(), kEvent));
    }
}

}  // namespace

bool send_batch_update(const DatasetSamples& ds_samples, const std::string& comment) {
    std::string url = site_config().WS_ADDRESS_MANAGEMENT.value_or("") + "/batchUpdate?userName=" +
                      service::percent_encode(service::get_username(), "") +
                      "&comment=" + service::percent_encode(comment, "/") + "&syncId=" + util::uuid1_hex() +
                      "&dsSourceVersion=NON&dsId=NON";
    debug_log("开启主链接：" + url);
    BatchUpdateConnection ws(url, ds_samples);
    if (!ws.start()) throw ExitRequest(0);

    if (ws.running()) {
        util::Json ids = util::Json::array();
        for (const auto& [id, samples] : ds_samples) ids.push_back(id);
        ws.send({{"type", "init"}, {"dsIds", ids}});
        while (!ws.accepted() && ws.running()) {
            debug_log("等待云端返回异常数据集id");
            std::this_thread::sleep_for(1s);
        }
    }
    if (ws.running()) send_raw_data_ann(ws, ds_samples);
    if (ws.running()) {
        write_console("\n\n");
        print_format_log("数据推送结束");
        ws.send(finish_message());
        while (ws.running()) {
            print_format_log("数据推送结束,等待云端关闭连接");
            ws.wait_ended(5s);
        }
    }
    if (!ws.state().is_error() && !ws.rejected()) {
        std::string record = ws.record_id();
        print_format_log("批量更新结束,更新记录id：" + (record.empty() ? std::string("更新记录为空，请联系管理员") : record));
    }
    ws.close();
    return true;
}

}  // namespace ds::sync
