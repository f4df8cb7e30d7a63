#pragma once
// The reply envelope of every HTTP endpoint: {code, msg, data} with status 200.
#include <stdexcept>
#include <string>

#include "http_types.h"
#include "util/json_writer.h"

namespace ds::platform {

HttpResponse envelope_ok(const util::Json& data = nullptr);
HttpResponse envelope_fail(const std::string& msg, int code = 1);
// A non-envelope error page, as a gateway would answer it.
HttpResponse http_error(int status, const std::string& text);
// A failure of the platform itself: status 500 with the envelope, so a client sees a message.
HttpResponse internal_error(const std::string& what);

// The request body as JSON; throws BadRequest when it is not an object or array, or nests
// deeper than the platform accepts.
util::Json request_json(const HttpRequest& request);

// Thrown by routes; the app answers them with a non-zero code and the message.
struct BadRequest : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct NotFound : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// The caller is known but may not do this (a WebSocket upgrade answers 403).
struct Forbidden : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace ds::platform
