#pragma once
// The create command: registers a dataset (or reuses the user's unreleased one of the
// same name), makes its workspace and, for a physical dataset, stages and sends the given
// files into the working version.
#include <functional>

#include "cli/parsed_args.h"

namespace ds::workspace {

// The send step of create, run inside the new workspace; true when all was sent.
using PushStep = std::function<bool(const cli::ParsedArgs&)>;

// On return after a physical dataset's files were sent, the process's current directory
// is the new workspace.
void create(const cli::ParsedArgs& args, const PushStep& push);

}  // namespace ds::workspace
