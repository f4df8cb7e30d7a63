#include "app/console.h"
#include "app/debug.h"
#include "service/api.h"
#include "service/api_base.h"
#include "service/request_frame.h"

namespace ds::service::api {
namespace {

std::string lower_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The service takes a list of sample ids as one text, one id per line.
void join_sample_ids(Json& condition) {
    if (!condition.is_object()) return;
    auto raw = condition.find("raw_data");
    if (raw == condition.end() || !raw->is_object()) return;
    auto ids = raw->find("sample_ids");
    if (ids == raw->end() || !ids->is_array()) return;
    std::string joined;
    bool first = true;
    for (const auto& id : *ids) {
        if (!first) joined += '\n';
        first = false;
        joined += id.is_string() ? id.get<std::string>() : util::dump_json(id);
    }
    *ids = joined;
}

}  // namespace

Json search(const std::string& org, const std::string& domain, Json& condition, const std::string& scroll_id) {
    join_sample_ids(condition);
    RequestOptions options;
    options.headers = get_header();
    options.body = request_body(condition);
    if (is_debug()) print_log(util::dump_json(Json(*options.body)));
    const std::string url = search_base() + "/searchByConditionForClient?org=" + org +
                            "&domain=" + lower_ascii(domain) + "&scrollId=" + scroll_id;
    return envelope_data(parse_reply(request_with_retry("POST", url, options).body));
}

}  // namespace ds::service::api
