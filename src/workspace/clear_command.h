#pragma once
#include "cli/parsed_args.h"

namespace ds::workspace {

// The clear command: deletes the workspace's staging directory in use, unsent.
void clear(const cli::ParsedArgs& args);

}  // namespace ds::workspace
