#include "service/api.h"
#include "service/api_base.h"
#include "service/request_frame.h"
#include "service/url_quote.h"

namespace ds::service::api {

Json get_ds_last_version(const std::string& ds_name, bool ignore_temp) {
    return call_get(management_base() + "/version/lastVersion?dsName=" + ds_name +
                        "&ignoreTemp=" + (ignore_temp ? "true" : "false"),
                    get_header());
}

Json get_version_list(const std::string& ds_id) {
    return call_get(management_base() + "/version/getVersionList?dsId=" + ds_id, get_header());
}

Json get_version_info(const std::string& ds_id, const std::string& version) {
    return call_get(management_base() + "/version/getVersionInfo?dsId=" + ds_id + "&version=" + version,
                    get_header());
}

Json get_ds_server_path(const std::string& ds_id) {
    return call_get(management_base() + "/version/getDsPath?dsId=" + ds_id + "&version=", get_header());
}

std::string get_recommended_version(const std::string& ds_id) {
    Json data = call_get(management_base() + "/version/getRecommendedVersion?dsId=" + ds_id, get_header());
    return data.is_string() ? data.get<std::string>() : util::dump_json(data);
}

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
