#pragma once
// The search command: samples across the platform's datasets by condition, shown a page at a
// time or exported to files.
#include "cli/parsed_args.h"

namespace ds::search {

void search(const cli::ParsedArgs& args);

}  // namespace ds::search
