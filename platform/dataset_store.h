#pragma once
// Datasets and their versions as the management service keeps them. Plain functions over
// the database, shared by the HTTP routes and the WebSocket handlers.
#include <functional>
#include <optional>
#include <string>

#include "platform_context.h"

namespace ds::platform {

inline constexpr const char* kTempVersion = "TEMP_VERSION";

// The stored DatasetInfo record, or null.
Json find_dataset_by_name(Database& db, const std::string& ds_name);
Json find_dataset_by_id(Database& db, const std::string& ds_id);

// Stores a new dataset; fills dsId (when absent), storage paths and defaults. Throws
// std::invalid_argument with the user message when the name is taken.
Json insert_dataset(PlatformContext& ctx, Json info);
void update_dataset(Database& db, const Json& info);

// Version records {version, creator, createTime, comment}, newest first.
Json list_versions(Database& db, const std::string& ds_id);
// Newest version record (ignore_temp: newest formal one), or null.
Json last_version(Database& db, const std::string& ds_id, bool ignore_temp);
Json find_version(Database& db, const std::string& ds_id, const std::string& version);
void add_version(Database& db, const std::string& ds_id, const std::string& version, const std::string& creator,
                 const std::string& create_time, const std::string& comment);

// The working version: created from the newest formal version's content when missing.
// Returns true when it was created by this call.
bool ensure_temp_version(PlatformContext& ctx, const std::string& ds_id, const std::string& creator);
// Publishes TEMP_VERSION under `version`, database and storage together: a failure at any step
// leaves both as they were. Throws std::invalid_argument with the user message for a refusal,
// other exceptions for a failure. `after_storage` runs once the directories are in place and
// the database is not yet committed (test faults hook in there).
void release_temp_version(PlatformContext& ctx, const std::string& ds_id, const std::string& version,
                          const std::string& comment, const std::string& creator,
                          const std::function<void()>& after_storage = {});
// The next patch number after the newest formal version ("v1.0.0" when there is none).
std::string recommended_version(Database& db, const std::string& ds_id);

// "YYYY-MM-DD HH:MM:SS" in local time.
std::string now_text();

}  // namespace ds::platform
