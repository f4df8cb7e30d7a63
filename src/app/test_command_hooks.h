#pragma once
// What the developer command `test` borrows from other subsystems. Each owner replaces
// the body of its hook in test_command_hooks.cpp.
#include <string>

#include "util/json_writer.h"

namespace ds::app {

// Runs the validation steps of a sample file (.jsonl) without sending anything and
// prints how long each took. Owner: sample validation.
void time_sample_file_validation(const std::string& path);

// The attribute record of one file (size, format, md5, audio fields). Owner: file probes.
util::Json test_file_attributes(const std::string& path);

}  // namespace ds::app
