/*
 * Wraps the version calls of the management service. The reading functions check the shape of the
 * reply before handing it on, so a malformed reply fails here with the endpoint named instead of
 * surfacing later in a caller. The two release functions send a request and ignore the data that
 * comes back.
 */
#include "service/api.h"
#include "service/api_base.h"
#include "service/reply_shape.h"
#include "service/request_frame.h"
#include "service/url_quote.h"

namespace ds::service::api {
namespace {

// A version record: an object whose `version` is the version's name.
const Json& version_record(const Json& record, const std::string& where) {
    // The record is checked to be an object first, since the next line looks up a member in it.
    expect_kind(record, ReplyKind::Object, where);
    expect_kind(member_of(record, "version"), ReplyKind::Text, where + ".version");
    return record;
}

}  // namespace

// Null is passed on to the caller and stands for a dataset without a version.
Json get_ds_last_version(const std::string& ds_name, bool ignore_temp) {
    Json data = call_get(management_base() + "/version/lastVersion?dsName=" + ds_name +
                             "&ignoreTemp=" + (ignore_temp ? "true" : "false"),
                         get_header());
    // Anything but null or a version record would read as "no version yet".
    if (!data.is_null()) version_record(data, "/version/lastVersion 的 data");
    return data;
}

// Null becomes an empty list, so callers can always iterate. The index goes into the error text: a
// bad third record is reported as data[2].
Json get_version_list(const std::string& ds_id) {
    Json data = call_get(management_base() + "/version/getVersionList?dsId=" + ds_id, get_header());
    if (data.is_null()) return Json::array();
    expect_kind(data, ReplyKind::List, "/version/getVersionList 的 data");
    for (std::size_t i = 0; i < data.size(); ++i)
        version_record(data[i], "/version/getVersionList 的 data[" + std::to_string(i) + "]");
    return data;
}

// The checked record is a reference into the temporary reply, which lives until the return
// expression ends, so the result is copied in time. Holding that reference in a variable first
// would leave it dangling.
Json get_version_info(const std::string& ds_id, const std::string& version) {
    return version_record(
        call_get(management_base() + "/version/getVersionInfo?dsId=" + ds_id + "&version=" + version, get_header()),
        "/version/getVersionInfo 的 data");
}

Json get_ds_server_path(const std::string& ds_id) {
    Json data = call_get(management_base() + "/version/getDsPath?dsId=" + ds_id + "&version=", get_header());
    const std::string where = "/version/getDsPath 的 data";
    expect_kind(data, ReplyKind::Object, where);
    // Each path may be null, but a value of another kind is refused.
    for (const char* key : {"dsPath", "rawDataPath", "extraDataPath"})
        expect_kind_or_null(member_of(data, key), ReplyKind::Text, where + "." + key);
    return data;
}

std::string get_recommended_version(const std::string& ds_id) {
    Json data = call_get(management_base() + "/version/getRecommendedVersion?dsId=" + ds_id, get_header());
    return expect_kind(data, ReplyKind::Text, "/version/getRecommendedVersion 的 data").get<std::string>();
}

// These values travel in the JSON body, so they need no escaping for an address.
void release(const std::string& ds_id, const std::string& version, const std::string& comment) {
    Json body = Json::object();
    body["dsId"] = ds_id;
    body["version"] = version;
    body["comment"] = comment;
    call_post(management_base() + "/version/release", body, get_header());
}

void batch_release(const std::string& record_id, const std::string& comment) {
    // The comment is escaped here and the frame escapes the whole address again.
    call_post(management_base() + "/version/batchRelease?recordId=" + record_id + "&desc=" + percent_encode(comment),
              std::nullopt, get_header());
}

}  // namespace ds::service::api
