#pragma once
// The client's own schema of one audio annotation entry ("audio schema"). Reference data
// kept with the schema module; validation takes its schemas from the platform catalogue.
#include <string>
#include <vector>

#include "util/json_writer.h"

namespace ds::staging {

// The 490 language codes, in the schema's order (generated table).
const std::vector<std::string>& audio_schema_languages();
// The 138 dialect names, in the schema's order.
const std::vector<std::string>& audio_schema_dialects();

// SCHEMA: the built-in draft 6 schema of one audio annotation entry.
const util::Json& audio_schema();

}  // namespace ds::staging
