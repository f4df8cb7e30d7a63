#include "routes.h"

namespace ds::platform {

// Each WebSocket endpoint registers itself here with router.add_websocket(service, path, ...);
// a management path answers under /ds/management, /ds/datasync and /ds/external alike.
void add_websocket_routes(Router& router, PlatformContext& ctx) {
    (void)router;
    (void)ctx;
}

}  // namespace ds::platform
