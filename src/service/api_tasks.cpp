/*
 * Creates an annotation task by uploading one file in a form, with the counts and the comment in
 * the query. Transport failures and statuses other than 200 both reach the caller as DsError.
 */
#include <filesystem>

#include "core/ds_error.h"
#include "service/api.h"
#include "service/api_base.h"
#include "service/request_frame.h"
#include "service/url_quote.h"
#include "util/utf8.h"

namespace ds::service::api {

void create_annotate_task(long long ds_count, long long sample_count, const std::string& comment,
                          const std::string& path) {
    // A single attempt outside the frame: re-sending an upload could create the task twice.
    transport::HttpRequest request;
    request.method = "POST";
    request.url = requote_url(management_base() + "/annotateTask/create?dsCount=" + std::to_string(ds_count) +
                              "&sampleCount=" + std::to_string(sample_count) + "&comment=" + comment);
    // The common Content-Type is dropped because a multipart form needs its own, carrying the
    // boundary between its parts.
    for (const auto& header : get_header())
        if (header.first != "Content-Type") request.headers.push_back(header);
    // Only the last path component is sent as the file name: "/a/b/x.json" goes out as "x.json".
    request.form_file = transport::FormFile{"files", path, std::filesystem::path(path).filename().string()};
    request.timeout_seconds = REQUEST_TIMEOUT;

    transport::HttpResponse response;
    try {
        response = transport::http_send(request);
    } catch (const transport::TransportError& e) {
        throw DsError(e.what());
    }
    if (response.status != 200)
        throw DsError("HTTP " + std::to_string(response.status) + ": " + util::utf8_prefix(response.body, 200));
    envelope_data(parse_reply(response.body));
}

}  // namespace ds::service::api
