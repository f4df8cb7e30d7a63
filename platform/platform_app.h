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
    HttpResponse handle(const HttpRequest& request) override;
    std::unique_ptr<WebSocketHandler> upgrade(const HttpRequest& request, std::shared_ptr<WebSocketPeer> peer,
                                              HttpResponse& refusal) override;

private:
    HttpResponse dispatch(const HttpRequest& request);
    HttpResponse control_faults(const HttpRequest& request);
    // The caller, or a refusal in `refusal`.
    std::optional<Caller> authenticate(const HttpRequest& request, const ServicePath& where, HttpResponse& refusal);
    util::Json log_entry(const HttpRequest& request) const;

    PlatformContext& context_;
    Router& router_;
};

}  // namespace ds::platform
