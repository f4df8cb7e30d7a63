#pragma once
#include <exception>

namespace ds {

// Debug output is on exactly when DS_IS_DEBUG is "DEBUG" in the process environment,
// so it reaches every worker.
bool is_debug();
void set_debug();

// Prints a failure in debug mode only: kind and text on standard output, the trace on
// standard error.
void print_custom_traceback(const std::exception& failure);

}  // namespace ds
