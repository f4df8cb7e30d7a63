#pragma once
#include <optional>
#include <string>

namespace ds::workspace {

// Accepts `version` as the next release after `last_formal` (absent: no formal version
// yet) or fails with the user's message: "v" and three dot-separated digit groups of at
// most 3 digits, not equal to and not below the last formal version (pure).
void check_version_against(const std::string& version, const std::optional<std::string>& last_formal);

// check_version_against with the dataset's last formal version from the service.
void check_version(const std::string& version, const std::string& ds_name);

}  // namespace ds::workspace
