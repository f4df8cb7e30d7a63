#pragma once
// The change commands add, update and rm.
#include "cli/parsed_args.h"

namespace ds::staging {

// add; create runs it with run_by_create set, which leaves out the closing hint.
void change_add(const cli::ParsedArgs& args, bool run_by_create = false);
void change_update(const cli::ParsedArgs& args);
void change_rm(const cli::ParsedArgs& args);

}  // namespace ds::staging
