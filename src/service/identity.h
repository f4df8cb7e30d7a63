#pragma once
#include <optional>
#include <string>

namespace ds::service {

// The user name of the run: API-key owner (external edition), the test account for
// DS_ENV "test-prod", DS_CUSTOM_USER when DS_ALLOW_CUSTOM_USER is "allow", else the
// login name (mapped through the account service in centre "st"), cached per run.
// Absent only for an allowed custom user that is not set.
std::optional<std::string> get_username_or_absent();

// The same, with an absent name as "".
std::string get_username();

// The operating-system login name of the process owner.
std::string login_name();

}  // namespace ds::service
