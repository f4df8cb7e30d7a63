#pragma once
// Chinese rendering of schema violations: the field a violation names and the translated
// message shown to the user.
#include <functional>
#include <string>
#include <vector>

#include "staging/schema_data_type.h"
#include "util/json_writer.h"
#include "util/jsonschema/violation.h"

namespace ds::staging {

// The last property name on the location followed by the indices behind it:
// "text[0]" for transcription.text[0]; empty for a violation at the root.
std::string tans_field(const std::vector<util::jsonschema::PathStep>& location);

// The field a check reports: tans_field, or, at the root, every single-quoted piece of the
// English message joined by ",".
std::string violation_field(const util::jsonschema::Violation& violation);

// The data type ("normal", "test", ...) of the dataset being worked on. Only asked for
// language and dialect enum failures.
using DataTypeSource = std::function<std::string()>;

// Address of the annotation-standard page for a data type.
std::string annotation_spec_page(const std::string& data_type);

std::string translate_error_msg(const std::string& message, const util::Json& keyword_value = util::Json(),
                                const std::string& field = "", const util::Json& node_schema = util::Json(),
                                const DataTypeSource& data_type = workspace_data_type);

}  // namespace ds::staging
