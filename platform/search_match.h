#pragma once
// The search service's condition matching: four match modes over dotted keys.
#include <string>

#include "util/json_writer.h"

namespace ds::platform {

// True when `record` satisfies every term of `terms` ({key: {value, match_mode}}). A key is a
// dotted path; a list on the way matches when any element does; a list of values matches
// when any value does. Throws std::invalid_argument for an unknown mode or a bad pattern.
bool match_terms(const util::Json& record, const util::Json& terms);

// One stored value against one wanted value in a mode ("EXACT", "FUZZY", "PREFIX", "MULTIPLE_REG").
bool match_value(const util::Json& stored, const std::string& wanted, const std::string& mode);

}  // namespace ds::platform
