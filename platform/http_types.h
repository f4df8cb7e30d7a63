#pragma once
// The plain request and response records that route handlers see; no socket types here,
// so handlers compile without the server's heavy headers.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ds::platform {

struct HttpRequest {
    std::string method;                                            // "GET", "POST", ...
    std::string target;                                            // path with query, exactly as received on the wire
    std::string path;                                              // percent-decoded path without the query
    std::map<std::string, std::string> query;                      // decoded once
    std::map<std::string, std::string> headers;                    // names lower-cased
    std::vector<std::pair<std::string, std::string>> header_list;  // as received, for the log
    std::string body;
    // How much of the body arrived: Complete, or left unread because the request is refused
    // on its header alone (NotRead) or declares more than its route accepts (TooLarge).
    enum class BodyState { Complete, NotRead, TooLarge } body_state = BodyState::Complete;
    std::uint64_t body_size = 0;  // bytes received, or declared when the body was not read
    std::string peer;             // remote address, text form
    unsigned short port = 0;      // local port the request arrived on

    // Header value or "" (name given in any case).
    std::string header(const std::string& name) const;
    bool has_header(const std::string& name) const;
    // Query value or "".
    std::string param(const std::string& name) const;
    bool has_param(const std::string& name) const;
};

struct HttpResponse {
    int status = 200;
    std::string content_type = "application/json";
    std::string body;
    // Fault injection: answer after this delay, or drop the connection without answering.
    int delay_ms = 0;
    bool drop = false;
};

// Splits a request target into decoded path and query map.
void parse_target(HttpRequest& request);

// Decodes %XX escapes ("+" stays as it is: the client encodes spaces as %20).
std::string percent_decode(const std::string& text);

// True for 127.0.0.0/8 and ::1 (also in their v4-mapped v6 form).
bool is_loopback_address(const std::string& address);

}  // namespace ds::platform
