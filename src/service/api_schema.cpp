/*
 * Fetches two catalogues from the management service. The schema table is kept in the site
 * settings once it holds an entry, while the logic task names are requested afresh on each call.
 */
#include "core/site_config.h"
#include "service/api.h"
#include "service/api_base.h"
#include "service/reply_shape.h"
#include "service/request_frame.h"
#include "service/schema_catalogue.h"

namespace ds::service::api {

Json& get_validate_jsons() {
    Json& cached = site_config().VALIDATE_JSONS;
    // An empty object does not count as cached, so it never blocks a new request.
    if (cached.is_object() && !cached.empty()) return cached;
    Json table = Json::object();
    try {
        RequestOptions options;
        options.headers = get_header();
        Json reply =
            parse_reply(request_with_retry("GET", management_base() + "/schema/getAllValidateJson", options).body);
        // A reply that is not ok leaves the table empty and raises nothing.
        if (reply_ok(reply)) table = build_schema_table(reply.value("data", Json()));
    } catch (const std::exception&) {
        // An unreachable catalogue is an empty one; the next call asks again.
    }
    Json& slot = site_config().VALIDATE_JSONS;
    slot = std::move(table);
    return slot;
}

std::vector<std::string> get_logic_tasks() {
    Json data = call_get(management_base() + "/config/logicTaskType", get_header());
    if (data.is_null()) return {};
    expect_list_of(data, ReplyKind::Text, "/config/logicTaskType 的 data");
    return data.get<std::vector<std::string>>();
}

}  // namespace ds::service::api
