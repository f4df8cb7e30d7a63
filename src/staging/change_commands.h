#pragma once
// The change commands add, update and rm, on the workspace their handler found.
#include "cli/parsed_args.h"
#include "workspace/workspace.h"

namespace ds::staging {

// add; under create (ws.creating) the closing hint is left out.
void change_add(const cli::ParsedArgs& args, const workspace::Workspace& ws);
void change_update(const cli::ParsedArgs& args, const workspace::Workspace& ws);
void change_rm(const cli::ParsedArgs& args, const workspace::Workspace& ws);

}  // namespace ds::staging
