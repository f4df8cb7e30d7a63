#pragma once
#include "util/json_writer.h"
#include "workspace/clone.h"

namespace ds::workspace {

// The linked clone (links to the shared storage) and, with clone_file, the copy clone.
void soft_link(CloneArgs& args, const util::Json& ds);

}  // namespace ds::workspace
