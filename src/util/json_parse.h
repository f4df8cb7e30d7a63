#pragma once
// JSON text parsed into the order-keeping Json, as Json::parse does (same values, same errors, a
// repeated key keeps its first place and its last value), in time linear in the number of keys:
// Json::parse looks each key up among all the keys before it, so an object of n keys costs n²/2
// comparisons (a push of a million files would never end).
#include <string_view>

#include "util/json_writer.h"

namespace ds::util {

// Throws Json::parse_error (or Json::out_of_range) as Json::parse does.
Json parse_json(std::string_view text);

// A discarded value (is_discarded()) instead of an exception.
Json parse_json_or_discarded(std::string_view text);

}  // namespace ds::util
