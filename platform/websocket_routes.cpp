#include "routes.h"
#include "ws_access.h"
#include "ws_batch_update.h"
#include "ws_file_pull.h"
#include "ws_file_push.h"
#include "ws_version_push.h"

namespace ds::platform {

// Each WebSocket endpoint registers itself here with router.add_websocket(service, path, ...);
// a management path answers under /ds/management, /ds/datasync and /ds/external alike. The
// caller has shown the credential of its edition; the rights on the dataset are checked here.
void add_websocket_routes(Router& router, PlatformContext& ctx) {
    router.add_websocket(Service::Management, "/version/push",
                         [&ctx](const HttpRequest& request, const Caller& caller, std::shared_ptr<WebSocketPeer> peer) {
                             require_dataset_access(ctx, caller, request.param("dsId"), DatasetAccess::Write);
                             return make_version_push_handler(ctx, request, std::move(peer));
                         });
    router.add_websocket(Service::Management, "/version/file/push",
                         [&ctx](const HttpRequest& request, const Caller& caller, std::shared_ptr<WebSocketPeer> peer) {
                             require_dataset_access(ctx, caller, request.param("dsId"), DatasetAccess::Write);
                             return make_file_push_handler(ctx, request, std::move(peer));
                         });
    router.add_websocket(Service::Management, "/version/file/pull",
                         [&ctx](const HttpRequest& req, const Caller& caller, std::shared_ptr<WebSocketPeer> peer) {
                             require_dataset_access(ctx, caller, req.param("dsId"), DatasetAccess::Read);
                             return make_file_pull_handler(ctx, req, std::move(peer));
                         });
    router.add_websocket(Service::Management, "/batchUpdate",
                         [&ctx](const HttpRequest& req, const Caller& caller, std::shared_ptr<WebSocketPeer> peer) {
                             return check_batch_rights(ctx, caller, make_batch_update_handler(ctx, req, peer), peer);
                         });
}

}  // namespace ds::platform
