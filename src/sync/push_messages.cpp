/*
 * Builds the JSON objects sent during a push. One connection carries an init message, then for
 * each event group a start, its processing batches and an end, and last a finish. The two format
 * functions shape change records into the values that batches carry.
 */
#include "sync/push_messages.h"

namespace ds::sync {

namespace {

// Lets a missing member appear as an explicit null instead of being left out or raising.
util::Json member_or_null(const util::Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? util::Json() : *it;
}

}  // namespace

// Sent with an empty event list and a null source; it carries no request id.
util::Json init_message() {
    util::Json m = util::Json::object();
    m["type"] = "init";
    m["pushAllEvents"] = util::Json::array();
    m["source"] = nullptr;
    return m;
}

util::Json group_start_message(const std::string& request_id, const std::string& event) {
    util::Json m = util::Json::object();
    m["requestId"] = request_id;
    m["type"] = "start";
    m["event"] = event;
    return m;
}

// The values are copied into the message, so the caller's batch stays intact.
util::Json batch_message(const std::string& request_id, const std::string& event, bool sample_operation,
                         const std::vector<util::Json>& values) {
    util::Json m = util::Json::object();
    m["requestId"] = request_id;
    m["type"] = "processing";
    m["event"] = event;
    m["sampleOperation"] = sample_operation;
    m["valueList"] = util::Json(values);
    return m;
}

util::Json group_end_message(const std::string& request_id, const std::string& event) {
    util::Json m = util::Json::object();
    m["requestId"] = request_id;
    m["type"] = "end";
    m["event"] = event;
    return m;
}

util::Json finish_message() {
    util::Json m = util::Json::object();
    m["type"] = "finish";
    return m;
}

util::Json ds_ann_format(const util::Json& line) {
    util::Json params = member_or_null(line, "params");
    util::Json v = util::Json::object();
    // Params that are missing or not an object give a null annotation, since a member lookup needs
    // an object.
    v["annotation"] = params.is_object() ? member_or_null(params, "annotations") : util::Json();
    return v;
}

util::Json raw_ann_format(const util::Json& params) {
    util::Json v = util::Json::object();
    auto name = params.find("name");
    // A missing name becomes an empty string, while the other missing members become null.
    v["rawDataName"] = name == params.end() ? util::Json("") : *name;
    v["sampleId"] = member_or_null(params, "sample_id");
    v["segId"] = member_or_null(params, "seg_id");
    v["annotationType"] = member_or_null(params, "annotation_type");
    v["annotation"] = member_or_null(params, "annotations");
    return v;
}

}  // namespace ds::sync
