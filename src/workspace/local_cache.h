#pragma once
#include "util/json_writer.h"
#include "workspace/clone.h"

namespace ds::workspace {

// Makes <dsName>/.ds_cache/changes/<cloned version or NON_VERSION> below the current
// directory (reusing what exists) and stores the dataset record there.
void create_local_cache(const CloneArgs& args, const util::Json& ds);

}  // namespace ds::workspace
