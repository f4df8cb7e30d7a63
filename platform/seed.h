#pragma once
// Loads a seed document (see platform/README.md) into an empty platform.
#include "platform_context.h"

namespace ds::platform {

// Throws std::runtime_error / std::invalid_argument on a malformed seed.
void load_seed(PlatformContext& ctx, const Json& seed);

}  // namespace ds::platform
