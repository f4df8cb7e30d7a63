#pragma once
// One violation of a JSON Schema by a value.
#include <cstddef>
#include <string>
#include <vector>

#include "util/json_writer.h"

namespace ds::util::jsonschema {

// One step from a value's root towards the offending value.
struct PathStep {
    bool is_index = false;
    std::string name;  // property name when !is_index
    size_t index = 0;  // array index when is_index
};

struct Violation {
    std::string message;                // English text, values written as py_repr does
    std::vector<PathStep> location;     // from the validated value's root to the offending value
    std::string keyword;                // failing keyword ("required", "maxLength", ...)
    Json keyword_value;                 // that keyword's value in the schema (the limit, the list, ...)
    const Json* schema_node = nullptr;  // schema object holding the keyword; lives as long as the Schema
    Json instance;                      // the offending value
};

}  // namespace ds::util::jsonschema
