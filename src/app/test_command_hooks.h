#pragma once
// What the developer command `test` borrows from the validation subsystem, whose
// owner replaces the body in test_command_hooks.cpp.
#include <string>

namespace ds::app {

// Runs the validation steps of a sample file (.jsonl) without sending anything and
// prints how long each took. Owner: sample validation.
void time_sample_file_validation(const std::string& path);

}  // namespace ds::app
