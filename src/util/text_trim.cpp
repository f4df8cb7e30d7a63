/*
 * Finds the first and last characters to keep and returns the view between them; the owning form
 * copies that view.
 */
#include "util/text_trim.h"

namespace ds::util {

std::string_view trim_view(std::string_view text, std::string_view chars) {
    const size_t first = text.find_first_not_of(chars);
    // An empty text or one made only of chars ends here, so the search from the back always finds
    // something.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(chars) - first + 1);
}

std::string trim(std::string_view text, std::string_view chars) { return std::string(trim_view(text, chars)); }

}  // namespace ds::util
