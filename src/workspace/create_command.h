#pragma once
// The create command: registers a dataset (or reuses the user's unreleased one of the
// same name), makes its workspace and, for a physical dataset, stages and sends the given
// files into the working version.
#include <functional>

#include "cli/parsed_args.h"
#include "workspace/workspace.h"

namespace ds::workspace {

// The send step of create, on the new workspace; true when all was sent.
using PushStep = std::function<bool(const Workspace&)>;

// The files are staged and sent from the new workspace; the process's directory stays.
void create(const cli::ParsedArgs& args, const PushStep& push);

}  // namespace ds::workspace
