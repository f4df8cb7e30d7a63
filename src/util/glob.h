#pragma once
// Shell-style pattern expansion: "*", "?" and bracket sets; names beginning with "."
// match only a pattern that spells the ".".
#include <string>
#include <vector>

namespace ds::util {

// The paths matching pattern, in the shell's sorted order; empty when none match.
std::vector<std::string> glob_paths(const std::string& pattern);

}  // namespace ds::util
