#pragma once
#include <string>

namespace ds::util {

// A random (version 4) UUID in its 36-character text form.
std::string uuid4_text();

// A time-based (version 1) UUID as 32 lower-case hexadecimal digits without dashes.
std::string uuid1_hex();

}  // namespace ds::util
