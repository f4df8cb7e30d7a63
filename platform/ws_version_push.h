#pragma once
// The version-push endpoint: events of a push applied to the dataset's working version.
#include "platform_context.h"
#include "router.h"

namespace ds::platform {

// Handler factory for /version/push?userName=&dsName=&dsSourceVersion=&syncId=&dsId=.
std::unique_ptr<WebSocketHandler> make_version_push_handler(PlatformContext& ctx, const HttpRequest& request,
                                                            std::shared_ptr<WebSocketPeer> peer);

}  // namespace ds::platform
