#pragma once
#include <string>

#include "cli/parsed_args.h"
#include "util/json_writer.h"

namespace ds::workspace {

// The text that `version` prints for a version list (newest first): the latest version,
// the latest formal one among the first 10 entries, and those entries as a table (pure).
std::string version_listing(const util::Json& versions);

// The version command.
void version(const cli::ParsedArgs& args);

}  // namespace ds::workspace
