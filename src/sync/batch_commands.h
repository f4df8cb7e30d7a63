#pragma once
// batch update and batch release: annotations of samples of many datasets in one run, and
// the publishing of what such a run recorded.
#include "cli/parsed_args.h"

namespace ds::sync {

void batch_update(const cli::ParsedArgs& args);
void batch_release(const cli::ParsedArgs& args);

}  // namespace ds::sync
