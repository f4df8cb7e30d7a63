#pragma once
// The file-transfer endpoint: file bytes written to the dataset's storage, partial uploads
// kept and recorded so that a later push resumes them.
#include "platform_context.h"
#include "router.h"

namespace ds::platform {

// Handler factory for /version/file/push?userName=&dsId=&dsSourceVersion=&syncId=.
std::unique_ptr<WebSocketHandler> make_file_push_handler(PlatformContext& ctx, const HttpRequest& request,
                                                         std::shared_ptr<WebSocketPeer> peer);

}  // namespace ds::platform
