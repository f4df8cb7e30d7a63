#pragma once
// JSON that arrives from outside (request bodies, WebSocket frames, fault requests). The
// parser builds, copies, logs and destroys documents recursively, so nesting is capped
// before any parse.
#include <string>
#include <string_view>

#include "util/json_writer.h"

namespace ds::platform {

inline constexpr int kMaxJsonDepth = 512;

// True when `text` opens more than kMaxJsonDepth arrays or objects inside each other
// (brackets inside JSON strings do not count). Linear, no allocation.
bool nests_too_deep(std::string_view text, int limit = kMaxJsonDepth);

// The parsed value, or a discarded value when the text is not JSON or nests too deep.
util::Json parse_json_input(std::string_view text);

// The member's text, or "" when it is missing or not a string.
std::string text_or(const util::Json& object, const char* key);

}  // namespace ds::platform
