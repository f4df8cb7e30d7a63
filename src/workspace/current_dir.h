#pragma once
#include <string>

namespace ds::workspace {

// The working directory of the run, read once and cached in the settings record (CWD).
// Reading it is tried 5 times, a second apart, before the command fails.
// Code that changes the process's directory clears CWD first.
std::string getcwd();

}  // namespace ds::workspace
