#pragma once
#include "cli/parsed_args.h"
#include "util/json_writer.h"

namespace ds::workspace {

// The dataset a command works on: the one named by ds_name, else by ds_id, else the
// workspace's stored record (which fails outside a workspace).
util::Json choose_dataset(const cli::ParsedArgs& args);

}  // namespace ds::workspace
