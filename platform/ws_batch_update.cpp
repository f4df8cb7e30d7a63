#include "ws_batch_update.h"

#include "dataset_store.h"
#include "util/uuid.h"

namespace ds::platform {

namespace {

constexpr int kAccepted = 10001;
constexpr int kRejected = 11004;

std::string text_or(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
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
            if (type == "init") return init(message.value("dsIds", Json::array()));
            if (type == "finish") return peer_->close(1000, "");
            if (record_id_.empty()) return fail("未初始化");
            if (type == "start") ds_id_ = text_or(message, "dsId");
            else if (type == "processing") record(message.value("valueList", Json::array()));
            else if (type == "end") ds_id_.clear();
        } catch (const std::exception& e) {
            return fail(std::string("处理失败:") + e.what());
        }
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
        for (const auto& id : ds_ids) {
            std::string ds_id = id.is_string() ? id.get<std::string>() : id.dump();
            Json last = last_version(ctx_.db, ds_id, false);
            if (last.is_null() || last["version"] == kTempVersion) rejected += (rejected.empty() ? "" : ";") + ds_id;
        }
        if (!rejected.empty()) return reply(kRejected, {{"errDsIds", rejected}});
        record_id_ = util::uuid1_hex();
        ctx_.db.exec("INSERT INTO batch_updates(record_id, creator, comment, ds_ids) VALUES(?1, ?2, ?3, ?4)",
                     {record_id_, user_, comment_, ds_ids.dump()});
        reply(kAccepted, {{"recordId", record_id_}});
    }

    void record(const Json& values) {
        if (ds_id_.empty()) throw std::invalid_argument("没有正在更新的数据集");
        ctx_.db.transaction([&] {
            for (const auto& v : values)
                ctx_.db.exec("INSERT INTO batch_update_values(record_id, ds_id, sample_id, seg_id, annotation_type, "
                             "annotation) VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
                             {record_id_, ds_id_, text_or(v, "sampleId"), text_or(v, "segId"),
                              text_or(v, "annotationType"), v.value("annotation", Json()).dump()});
        });
    }

    PlatformContext& ctx_;
    std::shared_ptr<WebSocketPeer> peer_;
    std::string user_;
    std::string comment_;
    std::string record_id_;
    std::string ds_id_;
};

}  // namespace

std::unique_ptr<WebSocketHandler> make_batch_update_handler(PlatformContext& ctx, const HttpRequest& request,
                                                            std::shared_ptr<WebSocketPeer> peer) {
    return std::make_unique<BatchUpdateHandler>(ctx, std::move(peer), request.param("userName"),
                                                request.param("comment"));
}

}  // namespace ds::platform
