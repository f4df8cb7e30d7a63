/*
 * Applies a client's edits to the working version of one dataset: its own annotations, its
 * samples' annotations and the removal of extra files. An init schedules the creation of that
 * version, and each processing message carries one event name and a list of values, applied inside
 * one transaction. Annotation edits read a stored JSON document, change it and write it back under
 * kTempVersion, so rows of other versions are not written. A message that succeeds is acknowledged
 * by its requestId, and an exception closes the connection with 1011.
 */
#include "ws_version_push.h"

#include <filesystem>

#include "dataset_store.h"
#include "json_input.h"
#include "storage_tree.h"

namespace ds::platform {

namespace {

class VersionPushHandler : public WebSocketHandler {
public:
    VersionPushHandler(PlatformContext& ctx, std::shared_ptr<WebSocketPeer> peer, Json dataset, std::string user)
        : ctx_(ctx),
          peer_(std::move(peer)),
          dataset_(std::move(dataset)),
          user_(std::move(user)),
          ds_id_(dataset_["dsId"].get<std::string>()) {
        auto paths = storage_paths(ctx_.storage_root, dataset_["dsName"].get<std::string>());
        raws_ = paths.raws;
        extras_ = paths.extras;
    }

    void on_text(std::string_view text) override {
        Json message = Json::parse(text, nullptr, false);
        if (!message.is_object()) return fail("报文不是JSON对象");
        std::string type = text_or(message, "type");
        try {
            // Returns at once, so an init gets no acknowledgement even if it carries a requestId.
            if (type == "init") return init();
            if (type == "processing") apply(text_or(message, "event"), message.value("valueList", Json::array()));
            else if (type == "finish") return peer_->close(1000, "");
        } catch (const std::exception& e) {
            return fail(std::string("处理失败:") + e.what());
        }
        if (message.contains("requestId")) acknowledge(message["requestId"]);
    }

    void on_binary(std::string_view) override {}  // heartbeats
    void on_close(unsigned short, const std::string&) override {}

private:
    void fail(const std::string& reason) {
        if (peer_->is_open()) peer_->close(1011, reason);
    }

    void acknowledge(const Json& request_id) {
        Json reply = Json::object();
        reply["requestId"] = request_id;
        reply["status"] = "success";
        peer_->send_text(util::dump_json(reply));
    }

    // The working version appears after the configured delay, as a loaded platform's would.
    void init() {
        Json delay = ctx_.db.query_one("SELECT value FROM settings WHERE key = 'tempVersionDelayMs'");
        // Without the setting the delay is 0 ms. Text that is not a number makes stoll throw,
        // which on_text turns into a close with 1011.
        long long ms = delay.is_null() ? 0 : std::stoll(delay["value"].get<std::string>());
        // The delayed task captures the context and copies of the two strings, not this, so it
        // does not depend on the handler still existing when it runs. The context must outlive it.
        PlatformContext& ctx = ctx_;
        std::string ds_id = ds_id_, user = user_;
        peer_->post_after(std::chrono::milliseconds(ms),
                          [&ctx, ds_id, user] { ensure_temp_version(ctx, ds_id, user); });
    }

    void apply(const std::string& event, const Json& values) {
        ctx_.db.transaction([&] {
            // The event name is checked once per value, so an empty list changes nothing and
            // raises no error, whatever the event.
            for (const auto& value : values) {
                if (event == "ds_ann_add" || event == "ds_ann_update" || event == "ds_ann_rm")
                    apply_ds_ann(event, value);
                else if (event == "raw_ann_add" || event == "raw_ann_update") put_sample_ann(value);
                else if (event == "raw_ann_rm") remove_sample_ann(value);
                else if (event == "extra_data_rm") remove_extra(value);
                else throw std::invalid_argument("未知事件:" + event);
            }
        });
    }

    void apply_ds_ann(const std::string& event, const Json& value) {
        Json row = ctx_.db.query_one("SELECT annotation FROM dataset_annotations WHERE ds_id = ?1 AND version = ?2",
                                     {ds_id_, kTempVersion});
        Json annotation = row.is_null() ? Json::object() : Json::parse(row["annotation"].get<std::string>());
        Json change = value.value("annotation", Json::object());
        if (!change.is_object()) throw std::invalid_argument("annotation必须是对象");
        // Merges at the top level only. With {"a":1,"b":2} stored, an update of {"b":3,"c":4}
        // gives {"a":1,"b":3,"c":4}. For ds_ann_rm just the keys of the change count, and a key
        // that is not stored is ignored. Add and update act alike.
        for (auto it = change.begin(); it != change.end(); ++it) {
            if (event == "ds_ann_rm") annotation.erase(it.key());
            else annotation[it.key()] = it.value();
        }
        ctx_.db.exec("INSERT OR REPLACE INTO dataset_annotations(ds_id, version, annotation) VALUES(?1, ?2, ?3)",
                     {ds_id_, kTempVersion, annotation.dump()});
    }

    // Gives a null Json when the working version has no such sample; callers test for that to
    // create the sample or to stop.
    Json sample(const std::string& sample_id) {
        Json row =
            ctx_.db.query_one("SELECT raw_data FROM samples WHERE ds_id = ?1 AND version = ?2 AND sample_id = ?3",
                              {ds_id_, kTempVersion, sample_id});
        return row.is_null() ? Json() : Json::parse(row["raw_data"].get<std::string>());
    }

    void store_sample(const std::string& sample_id, const Json& raw) {
        ctx_.db.exec("INSERT OR REPLACE INTO samples(ds_id, version, sample_id, raw_data) VALUES(?1, ?2, ?3, ?4)",
                     {ds_id_, kTempVersion, sample_id, raw.dump()});
    }

    void put_sample_ann(const Json& value) {
        std::string sample_id = text_or(value, "sampleId");
        if (sample_id.empty()) throw std::invalid_argument("sampleId不能为空");
        // The name becomes the sample's path below raws/ when the version is released: a name
        // that would leave it is refused now, not at release.
        std::string name = text_or(value, "rawDataName");
        if (!name.empty()) contained_path(raws_, name);
        Json raw = sample(sample_id);
        // The name is stored only when the sample is created here; for an existing sample it is
        // checked above but the stored document keeps its own.
        if (raw.is_null()) raw = Json{{"sample_id", sample_id}, {"name", name}};
        // Guarantees an object to index by type below, replacing a missing or differently shaped
        // annotation.
        if (!raw.contains("annotation") || !raw["annotation"].is_object()) raw["annotation"] = Json::object();
        std::string type = text_or(value, "annotationType");
        // Replaces the annotation of this type and leaves the other types alone. An empty type is
        // filed under "default".
        raw["annotation"][type.empty() ? "default" : type] = value.value("annotation", Json());
        store_sample(sample_id, raw);
    }

    // Reads sample_id and annotation_type, whereas put_sample_ann reads sampleId and
    // annotationType. Removing from an unknown sample does nothing and still counts as success.
    void remove_sample_ann(const Json& params) {
        std::string sample_id = text_or(params, "sample_id");
        Json raw = sample(sample_id);
        if (raw.is_null()) return;
        std::string type = text_or(params, "annotation_type");
        // Without a type the whole sample leaves the working version; to drop just the untyped
        // annotation, the client has to name "default".
        if (type.empty()) {
            ctx_.db.exec("DELETE FROM samples WHERE ds_id = ?1 AND version = ?2 AND sample_id = ?3",
                         {ds_id_, kTempVersion, sample_id});
            return;
        }
        if (raw.contains("annotation") && raw["annotation"].is_object()) raw["annotation"].erase(type);
        store_sample(sample_id, raw);
    }

    void remove_extra(const Json& value) {
        std::string name = text_or(value, "extraDataName");
        std::error_code ec;
        // With an error_code, remove reports failure there instead of throwing, so a file that is
        // already gone does not fail the message. contained_path is evaluated first, and an
        // exception from it still reaches on_text.
        std::filesystem::remove(contained_path(extras_ / kTempVersion, name), ec);
    }

    PlatformContext& ctx_;
    std::shared_ptr<WebSocketPeer> peer_;
    // Must stay declared before ds_id_: members are initialised in declaration order, and ds_id_
    // is read from this member after the parameter was moved into it.
    Json dataset_;
    std::string user_;
    std::string ds_id_;
    std::filesystem::path raws_;
    std::filesystem::path extras_;
};

}  // namespace

std::unique_ptr<WebSocketHandler> make_version_push_handler(PlatformContext& ctx, const HttpRequest& request,
                                                            std::shared_ptr<WebSocketPeer> peer) {
    Json dataset = find_dataset_by_id(ctx.db, request.param("dsId"));
    // The request must give both the id and the matching name of the dataset; a mismatch yields no
    // handler, just as an unknown id does.
    if (dataset.is_null() || text_or(dataset, "dsName") != request.param("dsName")) return nullptr;
    return std::make_unique<VersionPushHandler>(ctx, std::move(peer), dataset, request.param("userName"));
}

}  // namespace ds::platform
