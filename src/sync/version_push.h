#pragma once
// The push command: everything staged goes to the dataset's working version.
#include "cli/parsed_args.h"

namespace ds::sync {

// True on success (the staging area is then deleted); raises with the failure otherwise.
bool push(const cli::ParsedArgs& args);

}  // namespace ds::sync
