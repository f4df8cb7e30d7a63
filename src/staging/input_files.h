#pragma once
// Reading the dataset file of the change commands.
#include <string>

#include "staging/schema_catalogue.h"
#include "util/json_writer.h"

namespace ds::staging {

// The dataset annotation to stage from a dataset file: its first line as an object, laid over
// `merge_base` member by member, required to have `type`, then checked for the event
// ("add", "update", "rm") with the schema module's check.
util::Json check_dataset_file(const SchemaCatalogue& catalogue, const std::string& data_type, const std::string& path,
                              const std::string& event, const util::Json& merge_base = util::Json::object());

}  // namespace ds::staging
