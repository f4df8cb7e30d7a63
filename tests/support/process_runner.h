#pragma once
// Child processes for end-to-end tests: posix_spawn with a given environment and directory.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace ds::test {

struct ProcessResult {
    int status = -1;  // exit status; 128 + signal when killed by one
    std::string out;
    std::string err;
    bool timed_out = false;
};

// Runs to completion, collecting stdout and stderr; killed after timeout_seconds.
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env, const std::filesystem::path& cwd,
                          int timeout_seconds);

// Starts in the background with stdout and stderr appended to log_file, in cwd when one
// is given; returns the pid.
int start_process(const std::string& program, const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& env, const std::filesystem::path& log_file,
                  const std::filesystem::path& cwd = {});

// SIGTERM, then SIGKILL after grace_ms; reaps the child.
void stop_process(int pid, int grace_ms = 5000);

// True while the child runs (reaps it when it has ended).
bool process_running(int pid);

}  // namespace ds::test
