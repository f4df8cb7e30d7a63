#pragma once
#include "cli/parsed_args.h"

namespace ds {

// Applies --debug, --pc and the data centre (--target-idc, else the DS_IDC setting) to
// the settings record and the debug switch.
void apply_global_options(const cli::ParsedArgs& parsed);

}  // namespace ds
