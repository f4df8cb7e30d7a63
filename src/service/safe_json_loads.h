#pragma once
#include <optional>
#include <string>

#include "util/json_writer.h"

namespace ds::service {

// Absent or blank text gives ""; valid JSON text gives its value; any other text is
// returned unchanged (as a JSON string).
util::Json safe_json_loads(const std::optional<std::string>& text);

}  // namespace ds::service
