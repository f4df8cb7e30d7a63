#pragma once
// The frame every platform HTTP call goes through: headers, one-time address
// encoding, five attempts with doubling waits, and the reply envelope.
#include <optional>
#include <string>

#include "transport/http_client.h"
#include "util/json_writer.h"

namespace ds::service {

inline constexpr int MAX_RETRY = 5;             // attempts in all
inline constexpr double RETRY_DELAY = 0.5;      // seconds before the second attempt, doubling
inline constexpr double REQUEST_TIMEOUT = 300;  // seconds

// Content-Type, role, companyidentify, userName (when set_username and a user is
// known), then apikey (external edition) or Authorization (internal edition).
transport::HttpHeaders get_header(bool set_username = true);

// The credential header of the edition, exactly as get_header() sends it: apikey (external)
// or Authorization (internal). WebSocket upgrades carry it too. Never logged or shown.
std::pair<std::string, std::string> credential_header();

struct RequestOptions {
    transport::HttpHeaders headers;
    std::optional<std::string> body;
    std::optional<transport::FormFile> form_file;
    double timeout_seconds = REQUEST_TIMEOUT;
};

// The response of the first attempt that got status 200. Every attempt sends the same
// encoded address; the last failure ("HTTP <status>: <body start>" or the transport's
// text) is thrown as DsError after the fifth.
transport::HttpResponse request_with_retry(const std::string& method, const std::string& url,
                                           const RequestOptions& options);

// The whole reply parsed as JSON; throws DsError with the parse error's text.
util::Json parse_reply(const std::string& body);

// True when the reply's `code` is 0 (an integer or its decimal text).
bool reply_ok(const util::Json& reply);

// The reply's `msg` as failure text.
std::string reply_message(const util::Json& reply);

// `data` of a reply whose code is 0; otherwise throws DsError with `msg`.
util::Json envelope_data(const util::Json& reply);

// A JSON body as the platform receives it: compact, every non-ASCII character escaped.
std::string request_body(const util::Json& body);

// Frame call plus envelope: GET without a body, POST with the JSON body.
util::Json call_get(const std::string& url, const transport::HttpHeaders& headers);
util::Json call_post(const std::string& url, const std::optional<util::Json>& body,
                     const transport::HttpHeaders& headers);

}  // namespace ds::service
