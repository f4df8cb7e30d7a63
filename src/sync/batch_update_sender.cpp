/*
 * Drives one batch update over a single connection: it announces the dataset ids, waits for
 * acceptance, streams each dataset's annotations between a start and a group-end message, then
 * sends the finish and waits for the close. Replies come in through BatchVerdict, which
 * acknowledges request ids so that the next batch may go, keeps the record id, or closes the
 * connection on a rejection. The waiting loops also test ws.running(), so a lost connection ends
 * them, and the cause is sorted out once at the end.
 */
#include "sync/batch_update_sender.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "core/console.h"
#include "core/ds_error.h"
#include "core/site_config.h"
#include "service/api.h"
#include "service/reply_shape.h"
#include "sync/connection_state.h"
#include "sync/push_batches.h"
#include "sync/push_messages.h"
#include "sync/push_progress.h"
#include "sync/sync_connection.h"
#include "util/text_split.h"

namespace ds::sync {

using namespace std::chrono_literals;

namespace {

constexpr const char* kEvent = "raw_ann_update";
constexpr std::size_t kCollectMax = 10000;
constexpr std::size_t kDebugEvery = 10000;
constexpr int kAccepted = 10001;
constexpr int kRejected = 11004;

// The platform's verdict on the datasets of a batch update, written by the receive thread and
// read by the sender.
class BatchVerdict {
public:
    explicit BatchVerdict(const DatasetSamples& samples) : samples_(samples) {}

    // Acts on one reply by its code. A reply of the wrong shape throws, which fails the connection.
    void on_reply(SyncConnection& ws, const std::string& text) {
        debug_log("接收到消息:" + text);
        util::Json reply = parse_reply_frame(text);
        const util::Json& code = service::member_of(reply, "code");
        if (code.is_null()) {
            warn_log("未知的响应:" + text);
            return;
        }
        int value = service::expect_kind(code, service::ReplyKind::Integer, "响应的 code").get<int>();
        // Unknown codes are filtered out before data is examined, so an unfamiliar reply only
        // leaves a warning and cannot fail the connection through the shape of its data.
        if (value != 0 && value != kAccepted && value != kRejected) {
            warn_log("未知的响应:" + text);
            return;
        }
        const util::Json& data =
            service::expect_kind_or_null(service::member_of(reply, "data"), service::ReplyKind::Object, "响应的 data");
        if (value == 0) {
            // An id may be absent, but then nothing is acknowledged and a sender waiting on its
            // last batch goes on waiting.
            const util::Json& id = service::expect_kind_or_null(service::member_of(data, "requestId"),
                                                                service::ReplyKind::Text, "响应的 data.requestId");
            if (id.is_string()) ws.state().acknowledge(id.get<std::string>());
        } else if (value == kAccepted) {
            // The record id may be text or an integer and is kept as text, 57 as "57"; null is
            // kept as an empty string, which the final message treats as no record.
            const util::Json& id = service::member_of(data, "recordId");
            if (!id.is_null() && !id.is_string() && !id.is_number_integer())
                service::reply_shape_error("响应的 data.recordId", service::ReplyKind::Text, id);
            {
                std::lock_guard lock(mu_);
                record_id_ = id.is_null() ? "" : id.is_string() ? id.get<std::string>() : id.dump();
            }
            // Set after the record id is stored, so a sender that sees the acceptance can already
            // read the id.
            accepted_ = true;
        } else {
            const util::Json& ids = service::expect_kind(service::member_of(data, "errDsIds"), service::ReplyKind::Text,
                                                         "响应的 data.errDsIds");
            warn_rejected(ids.get<std::string>());
            // Closing comes last: the rejected ids are stored by then, so a sender that finds the
            // connection stopped can report them.
            ws.close();
        }
    }

    bool accepted() const { return accepted_; }
    std::vector<std::string> rejected() const {
        std::lock_guard lock(mu_);
        return rejected_;
    }
    std::string record_id() const {
        std::lock_guard lock(mu_);
        return record_id_;
    }

private:
    void warn_rejected(const std::string& joined) {
        std::vector<std::string> ids = util::split_on(joined, ';');
        {
            std::lock_guard lock(mu_);
            rejected_ = ids;
        }
        // Names up to five samples of each rejected dataset so the user can find it in the file.
        // The loop uses the local list, so the mutex is not held while logging. An id that is not
        // in this batch prints nothing.
        for (const auto& ds_id : ids) {
            for (const auto& [id, samples] : samples_) {
                if (id != ds_id) continue;
                for (std::size_t i = 0; i < samples.size() && i < 5; ++i) {
                    const util::Json& sid = samples[i]["sample_id"];
                    warn_log("数据集最新版本为临时版本，不可以批量更新，如需批量更新，请先发布正式版本。数据集id：" +
                             ds_id + ",示例样本id" + std::to_string(i + 1) + "：" +
                             (sid.is_string() ? sid.get<std::string>() : sid.dump()));
                }
            }
        }
    }

    // Borrowed, not copied: the caller's samples must outlive this object and the connection that
    // calls it.
    const DatasetSamples& samples_;
    std::atomic<bool> accepted_{false};
    mutable std::mutex mu_;
    std::vector<std::string> rejected_;
    std::string record_id_;
};

// Marking the state as failed is what makes send_batch_update throw at its end; the reason becomes
// the cause shown there unless an earlier one was recorded.
void on_batch_close_reason(ConnectionState& state, const std::string& reason) {
    state.fail(reason);
    print_format_log("[发生错误,推送失败]");
    print_log(reason);
}

// Progress is counted in samples while a batch holds annotations, so values with the sample ids a,
// a, b count as 2. Comparing the dumped JSON works for ids of any type.
std::size_t distinct_samples(const std::vector<util::Json>& batch) {
    std::set<std::string> ids;
    for (const auto& v : batch) ids.insert(v.value("sampleId", util::Json()).dump());
    return ids.size();
}

void batch_text_push(SyncConnection& ws, const std::vector<util::Json>& values) {
    for (const auto& batch : cut_batches(values, true)) {
        // The new id is recorded as pending before the message leaves, so even an immediate
        // acknowledgement matches it. The loop below then holds back the next batch until that
        // happens, which keeps one batch in flight at a time.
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

void send_raw_data_ann(SyncConnection& ws, const DatasetSamples& ds_samples) {
    debug_log("发送原始数据标注...");
    long long total = 0;
    for (const auto& [id, samples] : ds_samples) total += static_cast<long long>(samples.size());
    init_push_monitor(total);
    print_event_begin_log(kEvent);
    std::size_t counter = 0;
    for (const auto& [ds_id, samples] : ds_samples) {
        if (!ws.running()) return;
        print_log("开始更新数据集:" + ds_id);
        // Neither this message nor the group end is waited for. The next request id replaces
        // theirs as the pending one, so a late acknowledgement of the start does not release a
        // batch.
        ws.send({{"requestId", ws.state().new_request_id()}, {"type", "start"}, {"event", kEvent}, {"dsId", ds_id}});
        // Collected across samples to bound memory, and emptied once it passes 10000: with 10000
        // values held, a sample with three entries makes 10003, and all of them go out.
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

std::string failure_cause(const ConnectionState& state) {
    std::string cause = state.failure();
    return cause.empty() ? std::string(kClosedBeforeFinish) : cause;
}

}  // namespace

bool send_batch_update(const DatasetSamples& ds_samples, const std::string& comment) {
    std::string url = service::api::batch_update_socket(comment);
    debug_log("开启主链接：" + url);
    // Declared before the connection, whose callback refers to it, so that it is destroyed after
    // the connection.
    BatchVerdict verdict(ds_samples);
    SyncConnection ws(
        url, on_batch_close_reason, sync_connection_options(),
        [&verdict](SyncConnection& connection, const std::string& text) { verdict.on_reply(connection, text); });
    // Scripts chain batch update with batch release: a run that did not get through ends with 1.
    if (!ws.start()) throw DsError("批量更新连接失败：" + failure_cause(ws.state()));

    if (ws.running()) {
        util::Json ids = util::Json::array();
        for (const auto& [id, samples] : ds_samples) ids.push_back(id);
        ws.send({{"type", "init"}, {"dsIds", ids}});
        // Annotations are held back until the datasets are accepted. A rejection closes the
        // connection and so ends this wait too.
        while (!verdict.accepted() && ws.running()) {
            debug_log("等待云端返回异常数据集id");
            std::this_thread::sleep_for(1s);
        }
    }
    if (ws.running()) send_raw_data_ann(ws, ds_samples);
    if (ws.running()) {
        write_console("\n\n");
        print_format_log("数据推送结束");
        ws.send_finish(finish_message());
        // The platform ends the run by closing. Every five seconds without a close the notice is
        // repeated; this loop sets no overall limit.
        while (ws.running()) {
            print_format_log("数据推送结束,等待云端关闭连接");
            ws.wait_closed_for(5s);
        }
    }
    // Looked at before the error flag, so a rejection is reported with its dataset ids rather than
    // as a general connection failure.
    std::vector<std::string> rejected = verdict.rejected();
    if (!rejected.empty()) {
        std::string ids;
        for (const auto& id : rejected) ids += (ids.empty() ? "" : ";") + id;
        throw DsError("数据集最新版本为临时版本，不可以批量更新。数据集id：" + ids);
    }
    if (ws.state().is_error()) throw DsError("发生错误,批量更新失败：" + failure_cause(ws.state()));
    std::string record = verdict.record_id();
    print_format_log("批量更新结束,更新记录id：" +
                     (record.empty() ? std::string("更新记录为空，请联系管理员") : record));
    return true;
}

}  // namespace ds::sync
