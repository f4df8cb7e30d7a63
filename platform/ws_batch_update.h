#pragma once
// The batch-update endpoint: annotations of samples of many datasets recorded under one
// update record, to be published later by a batch release.
#include "platform_context.h"
#include "router.h"

namespace ds::platform {

// Handler factory for /batchUpdate?userName=&comment=&syncId=&dsSourceVersion=NON&dsId=NON.
std::unique_ptr<WebSocketHandler> make_batch_update_handler(PlatformContext& ctx, const HttpRequest& request,
                                                            std::shared_ptr<WebSocketPeer> peer);

}  // namespace ds::platform
