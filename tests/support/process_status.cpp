/*
 * Reads /proc to find a process by its command line and to report its peak memory, with -1 as the
 * answer when there is nothing to read.
 */
#include "support/process_status.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace ds::test {

int find_process(const std::string& program, const std::string& argument) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only the all-digit entries of /proc are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Arguments are NUL-separated: match whole arguments only.
        std::string wrapped = std::string(1, '\0') + cmdline;
        // The leading NUL lets the first argument match like the others, and the closing one stops
        // prefixes: "--extra" does not match "--extra-port". The two texts may stand in either
        // order.
        if (wrapped.find(std::string(1, '\0') + program + '\0') != std::string::npos &&
            wrapped.find(std::string(1, '\0') + argument + '\0') != std::string::npos)
            return std::stoi(name);
    }
    return -1;
}

long long peak_memory_kib(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    // rfind with position 0 is a prefix test. stoll skips the blanks and stops at the unit, so
    // "VmHWM:   5120 kB" gives 5120.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
    return -1;
}

}  // namespace ds::test
