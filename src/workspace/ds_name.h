#pragma once
#include <string>

#include "cli/parsed_args.h"

namespace ds::workspace {

// The full dataset name: the name unchanged in the external edition, else
// "<org>_<type>_<name>". Fails on three underscores or three hyphens in a row (pure).
std::string full_ds_name(const std::string& org, const std::string& type, const std::string& name, bool external);

// full_ds_name for the `name` and `type` arguments of create, with the run's edition and ORG.
std::string get_ds_name(const cli::ParsedArgs& args);

}  // namespace ds::workspace
