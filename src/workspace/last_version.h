#pragma once
#include <optional>
#include <string>

#include "util/json_writer.h"

namespace ds::workspace {

// The `version` name of a version record; absent for null or a record without one.
std::optional<std::string> version_name(const util::Json& record);

// Name of the dataset's last formal version as the service reports it now (TEMP_VERSION
// never counts); absent when the dataset was never released.
std::optional<std::string> last_formal_version(const std::string& ds_name);

}  // namespace ds::workspace
