/*
 * Starts child processes with posix_spawn, giving them exactly the environment passed in and
 * /dev/null as standard input. run_process stays with its child, drains both output pipes until
 * they close or time runs out, and reaps it. start_process returns a bare pid instead, which the
 * caller then owns: process_running polls it and stop_process ends it. Either of those two may
 * reap the child, after which the pid must not be used again.
 */
#include "support/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace ds::test {
namespace {

// Holds the null-terminated pointer array that posix_spawn expects, together with the strings it
// points into. The pointers are taken only after storage is complete, since growing it would move
// the strings. A copy would still point into the original's strings, so pass this by reference.
struct Argv {
    std::vector<std::string> storage;
    std::vector<char*> pointers;
    explicit Argv(std::vector<std::string> items) : storage(std::move(items)) {
        for (auto& s : storage) pointers.push_back(s.data());
        pointers.push_back(nullptr);
    }
};

Argv env_block(const std::map<std::string, std::string>& env) {
    std::vector<std::string> items;
    for (const auto& [k, v] : env) items.push_back(k + "=" + v);
    return Argv(std::move(items));
}

// Follows the shell convention: exit code 3 gives 3, death by SIGKILL (9) gives 137.
int decode_status(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

}  // namespace

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env, const std::filesystem::path& cwd,
                          int timeout_seconds) {
    int out_pipe[2], err_pipe[2];
    // Close-on-exec keeps the original descriptors out of children; the dup2 copies made below as
    // 1 and 2 do not inherit the flag and stay open in this child.
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The directory changes before the exec, so a relative program path is looked up from cwd, not
    // from the caller's directory.
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    Argv argv(all);
    Argv envp = env_block(env);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.pointers.data(), envp.pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write ends, or the reads below would never see end of file.
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (rc != 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        throw std::runtime_error("cannot start " + program);
    }
    ProcessResult result;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_count = 2;
    char buf[65536];
    // One loop serves both pipes, because a child blocked on a full stderr would never finish its
    // stdout. It ends when both are closed, which can be later than the child's exit if a
    // grandchild inherited them.
    while (open_count > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        // A failed poll, for example one interrupted by a signal, goes back to the deadline check.
        if (poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 1000))) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                // poll skips negative descriptors, so the finished pipe is ignored while the other
                // is still read.
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    int raw = 0;
    // Reaps the child on both ways out of the loop; after a time-out the status normally decodes
    // to 137.
    waitpid(pid, &raw, 0);
    result.status = decode_status(raw);
    return result;
}

int start_process(const std::string& program, const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& env, const std::filesystem::path& log_file,
                  const std::filesystem::path& cwd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // This is opened before the change of directory, so a relative log_file refers to the caller's
    // directory. Stderr is then duplicated from it, and both streams append to one file in order
    // of writing.
    posix_spawn_file_actions_addopen(&actions, 1, log_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    Argv argv(all);
    Argv envp = env_block(env);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.pointers.data(), envp.pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + program);
    return pid;
}

bool process_running(int pid) {
    int raw = 0;
    // waitpid returns 0 only while the child is alive. The pid, when it has just been reaped, and
    // -1, when it is no child of ours, both read as not running.
    return waitpid(pid, &raw, WNOHANG) == 0;
}

void stop_process(int pid, int grace_ms) {
    // kill gives 0 and negative pids a wider meaning, a process group or every process it may
    // signal, so they must never reach it.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(grace_ms);
    int raw = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        // Any result but 0 means there is nothing left to wait for: the child was reaped just now
        // or earlier.
        if (waitpid(pid, &raw, WNOHANG) != 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &raw, 0);
}

}  // namespace ds::test
