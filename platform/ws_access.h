#pragma once
// Rights on the WebSocket endpoints: the user named in the address (the API key's owner in
// the external edition) must be allowed to read the dataset it pulls and to write the
// datasets it pushes into or updates.
#include <memory>
#include <string>

#include "access_rights.h"
#include "platform_context.h"
#include "router.h"

namespace ds::platform {

// Throws Forbidden when the dataset exists and the caller lacks the access. An unknown
// dataset is left to the endpoint, which refuses it.
void require_dataset_access(PlatformContext& ctx, const Caller& caller, const std::string& ds_id, DatasetAccess access);

// A batch update names its datasets only in its init message: this checks them there and
// closes with 1008 and a reason before the endpoint sees a dataset the caller may not write.
std::unique_ptr<WebSocketHandler> check_batch_rights(PlatformContext& ctx, Caller caller,
                                                     std::unique_ptr<WebSocketHandler> inner,
                                                     std::shared_ptr<WebSocketPeer> peer);

}  // namespace ds::platform
