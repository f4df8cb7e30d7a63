/*
 * Scans incoming text for nesting depth without recursion, so a document that nests too deep is
 * answered with a discarded value before the recursive parser sees it.
 */
#include "json_input.h"
#include "util/json_parse.h"

namespace ds::platform {

bool nests_too_deep(std::string_view text, int limit) {
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            // The character after a backslash is passed over, so an escaped quote does not end the
            // string and later brackets in it stay uncounted.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // With a limit of 2, "[[" passes and the third "[" returns true.
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

util::Json parse_json_input(std::string_view text) {
    if (nests_too_deep(text)) return util::Json(util::Json::value_t::discarded);
    return util::parse_json_or_discarded(text);
}

std::string text_or(const util::Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace ds::platform
