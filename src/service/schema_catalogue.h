#pragma once
// How rows of the schema catalogue become the table the validators look up.
#include <optional>
#include <string>

#include "util/json_writer.h"

namespace ds::service {

// The key of one catalogue row: schemaType without "Ann" and with "ds" spelled
// "dataset", then datasetType, fileType and tag, joined by "_". Absent when the
// row lacks one of the five fields.
std::optional<std::string> schema_key(const util::Json& row);

// key -> schema object for every complete row of the reply's data.
util::Json build_schema_table(const util::Json& rows);

}  // namespace ds::service
