#pragma once
// What the socket layer asks of the rest of the platform.
#include <memory>

#include "http_types.h"
#include "websocket_handler.h"

namespace ds::platform {

class RequestHandler {
public:
    virtual ~RequestHandler() = default;
    // Decided on the header alone, before any body byte is read: how many body bytes the
    // request may bring, or 0 when it will be refused anyway and its body is not read.
    virtual std::uint64_t body_limit(const HttpRequest& head) = 0;
    virtual HttpResponse handle(const HttpRequest& request) = 0;
    // A handler for an upgrade request, or null with `refusal` filled in.
    virtual std::unique_ptr<WebSocketHandler> upgrade(const HttpRequest& request, std::shared_ptr<WebSocketPeer> peer,
                                                      HttpResponse& refusal) = 0;
};

}  // namespace ds::platform
