#pragma once
// The file-pull endpoint ("/version/file/pull"): streams the files a clone asks for, each from
// the byte offset the client already holds.
#include <memory>

#include "platform_context.h"
#include "router.h"

namespace ds::platform {

std::unique_ptr<WebSocketHandler> make_file_pull_handler(PlatformContext& ctx, const HttpRequest& request,
                                                         std::shared_ptr<WebSocketPeer> peer);

}  // namespace ds::platform
