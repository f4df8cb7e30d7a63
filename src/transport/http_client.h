#pragma once
// A blocking HTTP client behind a small interface, so only one file knows libcurl.
// The address reaches the wire exactly as given: callers encode it themselves.
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ds::transport {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// One file sent as a multipart form field.
struct FormFile {
    std::string field;      // form field name
    std::string path;       // file on disk
    std::string file_name;  // name announced for it
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpHeaders headers;                // sent in this order
    std::optional<std::string> body;    // POST body; absent sends an empty body
    std::optional<FormFile> form_file;  // multipart upload instead of body
    double timeout_seconds = 300;
    // true: the whole exchange must end within the time-out; false: the time-out
    // bounds connecting and every silent stretch of the exchange.
    bool total_timeout = false;
};

struct HttpResponse {
    long status = 0;
    std::string body;
};

// Refused, reset, timed out, name not found, TLS failure: anything before a status.
class TransportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Sends one request; TLS peers are always verified (certificate and host name).
HttpResponse http_send(const HttpRequest& request);

}  // namespace ds::transport
