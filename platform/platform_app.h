#pragma once
// The platform behind the sockets: logs every request, applies test faults, checks the
// credential, and hands the request to its route.
#include "platform_context.h"
#include "request_handler.h"
#include "router.h"

namespace ds::platform {

class PlatformApp : public RequestHandler {
public:
    PlatformApp(PlatformContext& context, Router& router) : context_(context), router_(router) {}
    std::uint64_t body_limit(const HttpRequest& head) override;
    HttpResponse handle(const HttpRequest& request) override;
    std::unique_ptr<WebSocketHandler> upgrade(const HttpRequest& request, std::shared_ptr<WebSocketPeer> peer,
                                              HttpResponse& refusal) override;

private:
    HttpResponse dispatch(const HttpRequest& request);
    HttpResponse control_faults(const HttpRequest& request);
    // The caller, or a refusal in `refusal`.
    std::optional<Caller> authenticate(const HttpRequest& request, const ServicePath& where, HttpResponse& refusal);
    // The caller of an upgrade: the credential of its edition, and in the external edition
    // the address may only name the API key's owner. Throws Forbidden for a foreign name.
    std::optional<Caller> authenticate_upgrade(const HttpRequest& request, const ServicePath& where);
    std::unique_ptr<WebSocketHandler> open_websocket(const HttpRequest& request, const WebSocketRoute& route,
                                                     const Caller& caller, std::shared_ptr<WebSocketPeer> peer,
                                                     const std::optional<Fault>& fault, HttpResponse& refusal);
    util::Json log_entry(const HttpRequest& request) const;

    PlatformContext& context_;
    Router& router_;
};

}  // namespace ds::platform
