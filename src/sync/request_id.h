#pragma once
#include <string>

namespace ds::sync {

// A new time-based (version 1) UUID as 32 lower-case hexadecimal digits.
std::string time_uuid_hex();

}  // namespace ds::sync
