#pragma once

namespace ds {

// Runs one command line and returns the exit status: 0 success or help, 1 failure,
// 2 command-line error.
int entry_run(int argc, char** argv);

}  // namespace ds
