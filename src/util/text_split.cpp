/*
 * Walks the text once with find, copying each piece out as its own string, so n separators give n
 * + 1 pieces and a trailing separator adds an empty last one.
 */
#include "util/text_split.h"

namespace ds::util {

std::vector<std::string> split_on(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(separator, start);
        pieces.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return pieces;
        start = at + 1;
    }
}

}  // namespace ds::util
