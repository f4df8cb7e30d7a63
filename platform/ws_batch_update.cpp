/*
 * Records annotation changes for several datasets under one update record, driven by a message
 * sequence: init, then start, processing and end for each dataset, then finish. A successful init
 * creates the record and fixes the set of datasets; start opens one of them, processing stores
 * values for it and end closes it. The handler keeps this progress in record_id_, accepted_ and
 * ds_id_, and errors thrown by a step end in on_text, which closes the connection with 1011.
 */
#include "ws_batch_update.h"

#include <set>
#include <stdexcept>

#include "dataset_store.h"
#include "json_input.h"
#include "util/uuid.h"

namespace ds::platform {

namespace {

constexpr int kAccepted = 10001;
constexpr int kRejected = 11004;

// A dataset whose newest version is the working one: its annotations cannot be updated in place.
struct WorkingVersion : std::runtime_error {
    explicit WorkingVersion(std::string id) : std::runtime_error("working version"), ds_id(std::move(id)) {}
    // Kept apart from what() so that on_text can send the bare id in errDsIds.
    std::string ds_id;
};

// A dataset without a last version counts as on its working version too, so it is refused like
// one.
bool on_working_version(Database& db, const std::string& ds_id) {
    Json last = last_version(db, ds_id, false);
    return last.is_null() || last["version"] == kTempVersion;
}

class BatchUpdateHandler : public WebSocketHandler {
public:
    BatchUpdateHandler(PlatformContext& ctx, std::shared_ptr<WebSocketPeer> peer, std::string user, std::string comment)
        : ctx_(ctx), peer_(std::move(peer)), user_(std::move(user)), comment_(std::move(comment)) {}

    void on_text(std::string_view text) override {
        Json message = Json::parse(text, nullptr, false);
        if (!message.is_object()) return fail("报文不是JSON对象");
        std::string type = text_or(message, "type");
        try {
            // init and finish are handled before the record check because neither needs a record;
            // both return, so the acknowledgement at the end is not sent for them.
            if (type == "init") return init(message.value("dsIds", Json::array()));
            if (type == "finish") return peer_->close(1000, "");
            // A record id exists only after an accepted init, so its being empty means that none
            // has succeeded yet.
            if (record_id_.empty()) return fail("未初始化");
            if (type == "start") start(text_or(message, "dsId"));
            else if (type == "processing") record(message.value("valueList", Json::array()));
            else if (type == "end") ds_id_.clear();
        } catch (const WorkingVersion& e) {
            // The reply goes out before the close, so the client gets the id as data as well as in
            // the close reason.
            reply(kRejected, {{"errDsIds", e.ds_id}});
            return fail("数据集最新版本为临时版本，不可以批量更新:" + e.ds_id);
        } catch (const std::exception& e) {
            return fail(std::string("处理失败:") + e.what());
        }
        // Reached only when no step threw.
        if (message.contains("requestId")) reply(0, {{"requestId", message["requestId"]}});
    }

    void on_binary(std::string_view) override {}  // heartbeats
    void on_close(unsigned short, const std::string&) override {}

private:
    void fail(const std::string& reason) {
        if (peer_->is_open()) peer_->close(1011, reason);
    }

    void reply(int code, Json data) {
        peer_->send_text(util::dump_json(Json{{"code", code}, {"data", std::move(data)}}));
    }

    // Datasets whose newest version is the working one cannot be updated in place.
    void init(const Json& ds_ids) {
        std::string rejected;
        // A rejected init leaves record_id_ empty, so the client may send another on the same
        // connection; after an accepted one a second init throws.
        if (!record_id_.empty()) throw std::invalid_argument("重复的初始化");
        if (!ds_ids.is_array()) throw std::invalid_argument("dsIds必须是列表");
        std::set<std::string> accepted;
        for (const auto& id : ds_ids) {
            std::string ds_id = id.is_string() ? id.get<std::string>() : id.dump();
            // Collects every refused id instead of stopping at the first: if "a" and "b" are both
            // refused, errDsIds is "a;b".
            if (on_working_version(ctx_.db, ds_id)) rejected += (rejected.empty() ? "" : ";") + ds_id;
            accepted.insert(ds_id);
        }
        // Returns before any member changes, so one refused dataset rejects the whole list. An
        // empty list is accepted, but then every start is refused.
        if (!rejected.empty()) return reply(kRejected, {{"errDsIds", rejected}});
        accepted_ = std::move(accepted);
        record_id_ = util::uuid1_hex();
        ctx_.db.exec("INSERT INTO batch_updates(record_id, creator, comment, ds_ids) VALUES(?1, ?2, ?3, ?4)",
                     {record_id_, user_, comment_, ds_ids.dump()});
        reply(kAccepted, {{"recordId", record_id_}});
    }

    // Every message is checked against its dataset: one of the record's, and still not on its
    // working version (a push may have opened one since the init).
    void start(const std::string& ds_id) {
        // Datasets are updated one at a time: an end must clear ds_id_ before the next start, even
        // for the same dataset.
        if (!ds_id_.empty()) throw std::invalid_argument("上一个数据集未结束:" + ds_id_);
        if (!accepted_.count(ds_id)) throw std::invalid_argument("数据集不在本次批量更新中:" + ds_id);
        if (on_working_version(ctx_.db, ds_id)) throw WorkingVersion(ds_id);
        ds_id_ = ds_id;
    }

    void record(const Json& values) {
        if (ds_id_.empty()) throw std::invalid_argument("没有正在更新的数据集");
        if (!values.is_array()) throw std::invalid_argument("valueList必须是列表");
        ctx_.db.transaction([&] {
            if (on_working_version(ctx_.db, ds_id_)) throw WorkingVersion(ds_id_);
            for (const auto& v : values) {
                std::string sample_id = text_or(v, "sampleId");
                // The sample must belong to the open dataset; an unknown sample is refused the
                // same way as one of another dataset.
                Json owner = ctx_.db.query_one("SELECT ds_id FROM sample_sources WHERE sample_id = ?1", {sample_id});
                if (owner.is_null() || owner["ds_id"] != ds_id_)
                    throw std::invalid_argument("样本不属于数据集" + ds_id_ + ":" + sample_id);
                // The annotation is stored as JSON text, so a value without one is stored as the
                // text null.
                ctx_.db.exec(
                    "INSERT INTO batch_update_values(record_id, ds_id, sample_id, seg_id, annotation_type, "
                    "annotation) VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
                    {record_id_, ds_id_, sample_id, text_or(v, "segId"), text_or(v, "annotationType"),
                     v.value("annotation", Json()).dump()});
            }
        });
    }

    PlatformContext& ctx_;
    std::shared_ptr<WebSocketPeer> peer_;
    std::string user_;
    std::string comment_;
    std::string record_id_;
    std::set<std::string> accepted_;  // the datasets of the init
    // The dataset opened by start; empty between datasets.
    std::string ds_id_;
};

}  // namespace

std::unique_ptr<WebSocketHandler> make_batch_update_handler(PlatformContext& ctx, const HttpRequest& request,
                                                            std::shared_ptr<WebSocketPeer> peer) {
    return std::make_unique<BatchUpdateHandler>(ctx, std::move(peer), request.param("userName"),
                                                request.param("comment"));
}

}  // namespace ds::platform
