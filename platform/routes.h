#pragma once
// Route tables of the platform's services, one file per area.
#include "platform_context.h"
#include "router.h"

namespace ds::platform {

void add_dataset_routes(Router& router, PlatformContext& ctx);
void add_version_routes(Router& router, PlatformContext& ctx);
void add_raw_data_routes(Router& router, PlatformContext& ctx);
void add_sample_source_routes(Router& router, PlatformContext& ctx);
void add_config_routes(Router& router, PlatformContext& ctx);
void add_account_routes(Router& router, PlatformContext& ctx);
void add_search_routes(Router& router, PlatformContext& ctx);
// WebSocket endpoints (version push, file transfer, file pull, batch update).
void add_websocket_routes(Router& router, PlatformContext& ctx);

inline void add_all_routes(Router& router, PlatformContext& ctx) {
    add_dataset_routes(router, ctx);
    add_version_routes(router, ctx);
    add_raw_data_routes(router, ctx);
    add_sample_source_routes(router, ctx);
    add_config_routes(router, ctx);
    add_account_routes(router, ctx);
    add_search_routes(router, ctx);
    add_websocket_routes(router, ctx);
}

// The named query value; throws BadRequest with a user message when it is missing or empty.
std::string required_param(const HttpRequest& request, const std::string& name);
// The named query value as a whole number (digits only, within long long), or `fallback`
// when it is missing or empty; throws BadRequest otherwise, so an absurd value is a refusal
// the client does not retry.
long long integer_param(const HttpRequest& request, const std::string& name, long long fallback);
// The dataset with this id, or throws NotFound with the user message.
Json dataset_by_id_or_fail(Database& db, const std::string& ds_id);

}  // namespace ds::platform
