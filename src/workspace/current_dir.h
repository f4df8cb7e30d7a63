#pragma once
#include <string>

namespace ds::workspace {

// The working directory of the run, read once and cached in the settings record.
std::string getcwd();

}  // namespace ds::workspace
