#pragma once
#include "cli/parsed_args.h"

namespace ds::workspace {

// The release command: asks the platform to publish TEMP_VERSION under a checked name, or
// under the name it recommends when none is given.
void release(const cli::ParsedArgs& args);

}  // namespace ds::workspace
