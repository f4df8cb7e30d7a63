/*
 * Cuts white space from both ends of a text and returns an owned copy; text of white space alone
 * gives "".
 */
#pragma once
#include <string>
#include <string_view>

namespace ds::service {

// Text without surrounding ASCII white space.
inline std::string trim(std::string_view text) {
    const char* space = " \t\n\r\v\f";
    size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return "";
    size_t last = text.find_last_not_of(space);
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace ds::service
