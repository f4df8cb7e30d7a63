/*
 * Decodes optional text leniently: a failed parse yields a discarded value, not an exception, and
 * the untrimmed text is returned instead.
 */
#include "service/safe_json_loads.h"

#include "util/json_parse.h"
#include "util/text_trim.h"

namespace ds::service {

util::Json safe_json_loads(const std::optional<std::string>& text) {
    if (!text || util::trim(*text).empty()) return "";
    util::Json value = util::parse_json_or_discarded(*text);
    if (value.is_discarded()) return *text;
    return value;
}

}  // namespace ds::service
