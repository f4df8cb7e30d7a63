#pragma once
// The push command: everything staged in the workspace goes to the dataset's working version.
#include "workspace/workspace.h"

namespace ds::sync {

// True on success (the staging area is then deleted); raises with the failure otherwise.
bool push(const workspace::Workspace& target);

}  // namespace ds::sync
