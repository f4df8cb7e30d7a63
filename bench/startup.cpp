// Start-up: `ds -h` against `git -h`, both spawned the same way in this run, alternating, with
// their output thrown away; the median of each is compared. Also counts the shared libraries
// ds maps at start.
//
//   bench_startup [runs]      (default 201: with a few dozen, a busy host moves the ratio by half)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The clock runs from just before the spawn until waitpid returns, so the result covers creating
// the process, loading its libraries, its work and its exit. Preparing the file actions stays
// outside the timed span.
double run_seconds(const std::vector<std::string>& args, const fs::path& cwd) {
    std::vector<char*> argv;
    // posix_spawnp wants writable char pointers, so argv points into this copy, which must stay
    // unchanged until the spawn has returned.
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    auto start = Clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, copy[0].c_str(), &fa, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", copy[0].c_str());
        std::exit(1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    double s = std::chrono::duration<double>(Clock::now() - start).count();
    posix_spawn_file_actions_destroy(&fa);
    return s;
}

// Needs at least one value. Taken by value, so sorting leaves the caller's samples in order; 41
// values give index 20, the middle one, and an even count gives the upper of the two middle ones.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// grep -c prints 0 when nothing matches, so 0 is a real count, while -1 means the pipe could not
// be opened or gave no number.
int shared_libraries(const std::string& binary) {
    std::string cmd = "ldd '" + binary + "' | grep -c '=>'";
    FILE* p = ::popen(cmd.c_str(), "r");
    int n = -1;
    if (p && std::fscanf(p, "%d", &n) != 1) n = -1;
    if (p) ::pclose(p);
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 201;
    fs::path dir = fs::temp_directory_path() / ("ds_bench_startup_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ::setenv("HOME", dir.c_str(), 1);  // no settings or logs of the user's own
    std::vector<double> ours, git;
    for (int i = 0; i < runs; ++i) {
        ours.push_back(run_seconds({DS_BINARY, "-h"}, dir));
        git.push_back(run_seconds({"git", "-h"}, dir));
    }
    double o = median(ours), g = median(git);
    std::printf(
        "start-up: ds -h %.2f ms, git -h %.2f ms (medians of %d): ds takes %.2fx the time of git "
        "(goal <= 1.50) %s; %d shared libraries\n",
        o * 1e3, g * 1e3, runs, o / g, o / g <= 1.5 ? "met" : "ABOVE", shared_libraries(DS_BINARY));
    fs::remove_all(dir);
    return 0;
}
