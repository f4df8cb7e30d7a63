#pragma once
// What /proc tells about a running process, for tests that watch a server they started.
#include <string>

namespace ds::test {

// The id of a running process whose command line holds `program` and `argument`, or -1.
int find_process(const std::string& program, const std::string& argument);

// The process's peak resident memory (VmHWM) in KiB, or -1 when it is gone.
long long peak_memory_kib(int pid);

}  // namespace ds::test
