#pragma once
// The annotate command: a file of annotation results, checked line by line, handed to the
// platform as a crowd-annotation task.
#include "cli/parsed_args.h"

namespace ds::search {

void annotate(const cli::ParsedArgs& args);

}  // namespace ds::search
