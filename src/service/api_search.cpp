#include "core/console.h"
#include "core/debug.h"
#include "service/api.h"
#include "service/api_base.h"
#include "service/reply_shape.h"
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

// A count of the result: a whole number, or its decimal text.
void expect_count(const Json& value, const std::string& where) {
    if (value.is_null() || value.is_number_integer()) return;
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) return;
    }
    reply_shape_error(where, ReplyKind::Integer, value);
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
    Json data = envelope_data(parse_reply(request_with_retry("POST", url, options).body));
    // The export pages on by these counts: a count read as 0 would end it early.
    const std::string where = "/searchByConditionForClient 的 data";
    expect_kind(data, ReplyKind::Object, where);
    const Json& rows = member_of(data, "resultData");
    if (!rows.is_null()) expect_list_of(rows, ReplyKind::Object, where + ".resultData");
    expect_count(member_of(data, "totalSize"), where + ".totalSize");
    expect_count(member_of(data, "currentSize"), where + ".currentSize");
    return data;
}

}  // namespace ds::service::api
