#pragma once
// Cutting characters off both ends of a text.
#include <string>
#include <string_view>

namespace ds::util {

inline constexpr std::string_view kAsciiSpace = " \t\n\r\v\f";

// The text without the given characters at either end (by default ASCII white space);
// the view points into `text`.
std::string_view trim_view(std::string_view text, std::string_view chars = kAsciiSpace);

// The same as an owned string, safe on temporaries.
std::string trim(std::string_view text, std::string_view chars = kAsciiSpace);

}  // namespace ds::util
