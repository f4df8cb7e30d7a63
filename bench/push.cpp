// Transfer benchmark: upload and download through build/ds and build/ds-platform against the least
// work the same bytes need on this machine, measured in the same run:
//   - the md5 pass against md5sum on the same files;
//   - the transfer phase of a push (first to last file frame, as the platform logs it) of one large
//     file and of many small ones, each against a raw loopback TCP copy whose receiver writes the
//     bytes to files on the same filesystem;
//   - the whole `ds push` of the large file against md5sum plus that raw copy;
//   - the whole `ds clone NAME -hd` of each pushed data set against its raw copy;
//   - the client's peak memory against the large file's size in the push, the platform's in the clone.
//
//   bench_push [--quick]     (default: one 1 GiB file and 10,000 files of 16 KiB; quick: 64 MiB, 1,000)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>

#include "support/platform_fixture.h"
#include "util/md5.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using ds::util::Json;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void write_pattern(const fs::path& path, std::size_t size, unsigned seed) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string block(std::min<std::size_t>(size, 1 << 20), '\0');
    unsigned x = seed * 2654435761u + 1;
    for (std::size_t done = 0; done < size;) {
        for (auto& c : block) {
            x = x * 1103515245u + 12345u;
            c = static_cast<char>(x >> 24);
        }
        std::size_t n = std::min(block.size(), size - done);
        out.write(block.data(), static_cast<std::streamsize>(n));
        done += n;
    }
}

// Each timed run starts with nothing of an earlier run still being written back: the 1 GiB written
// just before would otherwise be flushed during the next measurement, on whichever side it falls.
void settle() { ::sync(); }

// Memory the kernel has handed back to its host so far (free page reporting, on the virtual
// machines that have it), in KiB; nothing elsewhere.
std::optional<long long> reported_to_host_kib() {
    std::ifstream in("/sys/module/page_reporting/parameters/reported_kib");
    long long kib = 0;
    if (in >> kib) return kib;
    return std::nullopt;
}

// Memory freed just before this run (an earlier run's files) is fast to write into until the kernel
// has handed it back (see raw_loopback_copy), and would go to whichever contender writes first, as
// the references do: wait until the kernel's count stands still for longer than it waits before a
// report, at most a minute.
void wait_for_freed_memory_to_go_back() {
    auto last = reported_to_host_kib();
    if (!last) return;
    auto start = Clock::now(), still_since = start;
    while (seconds_since(start) < 60 && seconds_since(still_since) < 3) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        auto now = reported_to_host_kib();
        if (now != last) still_since = Clock::now();
        last = now;
    }
    std::printf("memory freed before this run went back to the host within %.1f s\n",
                std::chrono::duration<double>(still_since - start).count());
}

bool write_all(int fd, const char* p, std::size_t left) {
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n <= 0) return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

bool read_all(int fd, char* p, std::size_t left) {
    while (left > 0) {
        ssize_t n = ::read(fd, p, left);
        if (n <= 0) return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Sends every file over one loopback TCP connection (an 8-byte size, then the bytes); the
// receiver writes each to a file of its own in a new directory below `scratch`, as an upload or a
// download would. Nothing is deleted before or after: a virtual machine whose host takes freed
// pages back (free page reporting) writes into just-freed page cache many times faster than into
// pages it has to fault in from the host (here 1 GiB: 0.16 s against 1.9 s), and the platform and
// ds write into pages as fresh as these.
double raw_loopback_copy(const std::vector<fs::path>& files, const fs::path& scratch) {
    static int copies = 0;
    const fs::path into = scratch / ("copy-" + std::to_string(++copies));
    fs::create_directories(into);
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener, 1);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    std::thread reader([listener, into, count = files.size()] {
        int peer = ::accept(listener, nullptr, nullptr);
        std::string buf(4 << 20, '\0');
        for (std::size_t i = 0; i < count; ++i) {
            std::uint64_t size = 0;
            if (!read_all(peer, reinterpret_cast<char*>(&size), sizeof size)) break;
            int out = ::open((into / std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            while (size > 0) {
                ssize_t n = ::read(peer, buf.data(), std::min<std::uint64_t>(size, buf.size()));
                if (n <= 0) break;
                write_all(out, buf.data(), static_cast<std::size_t>(n));
                size -= static_cast<std::uint64_t>(n);
            }
            ::close(out);
        }
        ::close(peer);
    });
    int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    settle();
    auto start = Clock::now();
    std::string buf(4 << 20, '\0');
    for (const auto& file : files) {
        int in = ::open(file.c_str(), O_RDONLY);
        std::uint64_t size = fs::file_size(file);
        write_all(sock, reinterpret_cast<const char*>(&size), sizeof size);
        ssize_t n;
        while ((n = ::read(in, buf.data(), buf.size())) > 0) write_all(sock, buf.data(), static_cast<std::size_t>(n));
        ::close(in);
    }
    ::shutdown(sock, SHUT_WR);
    reader.join();
    double elapsed = seconds_since(start);
    ::close(sock);
    ::close(listener);
    return elapsed;
}

double md5sum_seconds(const std::vector<fs::path>& files, const fs::path& list) {
    {
        std::ofstream out(list, std::ios::binary);
        for (const auto& f : files) out << f.string() << '\0';
    }
    // Through xargs: 10,000 names exceed one command line.
    std::string cmd = "xargs -0 md5sum <'" + list.string() + "' >/dev/null";
    auto start = Clock::now();
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "md5sum failed\n");
    return seconds_since(start);
}

// CPU seconds (user + system) the process has used so far.
double process_cpu_seconds(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto after = text.rfind(')');
    if (after == std::string::npos) return 0;
    std::istringstream fields(text.substr(after + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14) ticks += std::atof(field.c_str());  // utime, stime
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// CPU seconds of the finished child processes (the ds runs) so far.
double children_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU both sides spent on one command.
struct CpuUse {
    double platform = 0;
    double client = 0;
};

class CpuMeter {
public:
    explicit CpuMeter(int platform_pid)
        : pid_(platform_pid), platform_(process_cpu_seconds(platform_pid)), client_(children_cpu_seconds()) {}
    CpuUse used() const { return {process_cpu_seconds(pid_) - platform_, children_cpu_seconds() - client_}; }

private:
    int pid_;
    double platform_;
    double client_;
};

long peak_child_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

// Starts a new peak-memory count for a process (Linux: "5" to clear_refs resets VmHWM).
void reset_peak_rss(int pid) { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }

long peak_rss_kib(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

Json bench_dataset(const std::string& name, const std::string& id) {
    return {
        {"dsId", id},
        {"dsName", name},
        {"dsType", "phy"},
        {"dataType", "normal"},
        {"domain", "speech"},
        {"accessibility", "NON_PUBLIC"},
        {"uploadMethod", "cli_upload"},
        {"fileType", {"audio"}},
        {"annotation", {{"type", {"audio"}}}},
        {"creator", "bench"},
        {"createTime", "2026-01-01 00:00:00"},
        {"versions",
         {{{"version", "v1.0.0"}, {"creator", "bench"}, {"createTime", "2026-01-01 00:00:00"}, {"comment", "empty"}}}}};
}

struct PushRun {
    double seconds = 0;
    double transfer_seconds = 0;  // first to last file frame, from the platform's log
    bool ok = false;
    CpuUse cpu;  // the whole command's
};

PushRun push_files(ds::test::PlatformFixture& platform, const std::string& ds_name,
                   const std::vector<fs::path>& files) {
    Json row = platform.query("SELECT info FROM datasets WHERE ds_name = ?1", Json::array({ds_name}))[0];
    fs::path workspace = platform.work_dir() / ds_name;
    fs::create_directories(workspace / ".ds_cache/changes/v1.0.0");
    std::ofstream(workspace / ".ds_cache/ds_info") << ds::util::dump_json(Json::parse(row["info"].get<std::string>()));
    Json paths = Json::object();
    for (const auto& f : files) paths[f.string()] = f.filename().string();
    Json line = {{"event", "raw_data_add"},
                 {"params", {{"paths", paths}, {"target_path", ""}, {"force", false}, {"file_type", "audio"}}}};
    std::ofstream(workspace / ".ds_cache/changes/v1.0.0/raw-data.jsonl-bench|00000000") << ds::util::json_line(line);

    std::size_t log_start = platform.request_log().size();
    settle();
    CpuMeter meter(platform.platform_pid());
    auto start = Clock::now();
    auto result = platform.run_ds({"push"}, {}, workspace);
    PushRun run;
    run.seconds = seconds_since(start);
    run.cpu = meter.used();
    run.ok = result.status == 0;
    if (!run.ok) std::fprintf(stderr, "push failed:\n%s\n%s\n", result.out.c_str(), result.err.c_str());
    auto log = platform.request_log();
    double first = -1, last = -1;  // seconds since the epoch, as the platform logs them
    for (std::size_t i = log_start; i < log.size(); ++i) {
        const Json& e = log[i];
        if (e.value("kind", "") != "ws" || e.value("type", "") != "binary" || e.value("size", 0) == 0) continue;
        if (first < 0) first = e["time"].get<double>();
        last = e["time"].get<double>();
    }
    run.transfer_seconds = first < 0 ? 0 : last - first;
    return run;
}

// Releases the pushed working version, then downloads it into a fresh directory. The download is
// kept: deleting it would hand its memory to the next writer (see wait_for_freed_memory_to_go_back).
double clone_download(ds::test::PlatformFixture& platform, const std::string& ds_name, bool& ok, CpuUse& cpu) {
    auto released = platform.run_ds({"release", "-n", ds_name, "-m", "bench", "-v", "v1.1.0"});
    if (released.status != 0)
        std::fprintf(stderr, "release failed:\n%s\n%s\n", released.out.c_str(), released.err.c_str());
    fs::path into = platform.root() / ("clone-" + ds_name);
    fs::create_directories(into);
    settle();
    CpuMeter meter(platform.platform_pid());
    auto start = Clock::now();
    auto result = platform.run_ds({"clone", "-hd", ds_name}, {}, into);
    double seconds = seconds_since(start);
    cpu = meter.used();
    ok = released.status == 0 && result.status == 0;
    if (result.status != 0) std::fprintf(stderr, "clone failed:\n%s\n%s\n", result.out.c_str(), result.err.c_str());
    return seconds;
}

double mib(double bytes) { return bytes / (1 << 20); }

void ratio_line(const char* what, double reference_s, double ours_s, double goal) {
    double ratio = ours_s > 0 ? reference_s / ours_s : 0;
    std::printf("  %-44s %8.2f s  reference %8.2f s  ratio %.2f  (goal >= %.2f) %s\n", what, ours_s, reference_s, ratio,
                goal, ratio >= goal ? "met" : "BELOW");
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const std::size_t small_count = quick ? 1000 : 10000, small_size = 16 << 10;
    const std::size_t large_size = quick ? std::size_t(64) << 20 : std::size_t(1) << 30;
    const std::string large_ds = "norvane_phy_bench_large", small_ds = "norvane_phy_bench_small";

    wait_for_freed_memory_to_go_back();
    Json seed = ds::test::PlatformFixture::default_seed();
    seed["datasets"].push_back(bench_dataset(large_ds, "9900001"));
    seed["datasets"].push_back(bench_dataset(small_ds, "9900002"));
    ds::test::PlatformFixture platform(seed);
    fs::path src = platform.root() / "bench-src";
    std::vector<fs::path> small;
    for (std::size_t i = 0; i < small_count; ++i) {
        small.push_back(src / "small" / ("s" + std::to_string(i) + ".wav"));
        write_pattern(small.back(), small_size, static_cast<unsigned>(i + 10));
    }
    std::vector<fs::path> large{src / "large.wav"};
    write_pattern(large[0], large_size, 7u);
    double small_bytes = static_cast<double>(small_count * small_size), large_bytes = static_cast<double>(large_size);
    std::printf("transfer benchmark: one file of %.0f MiB; %zu files of %zu KiB (%.0f MiB)\n", mib(large_bytes),
                small_count, small_size >> 10, mib(small_bytes));

    // Page cache warm for every contender alike.
    fs::path scratch = platform.root() / "raw-copy";
    raw_loopback_copy(large, scratch);
    raw_loopback_copy(small, scratch);

    // md5 pass against md5sum, best of three, alternating so that load from others hits both alike.
    std::vector<fs::path> all = small;
    all.push_back(large[0]);
    fs::path list = platform.root() / "bench-files.lst";
    double ours_md5 = 1e9, md5sum_all = 1e9, md5sum_large = 1e9;
    for (int i = 0; i < 3; ++i) {
        auto start = Clock::now();
        for (const auto& f : all) ds::util::get_file_md5(f);
        ours_md5 = std::min(ours_md5, seconds_since(start));
        md5sum_all = std::min(md5sum_all, md5sum_seconds(all, list));
        md5sum_large = std::min(md5sum_large, md5sum_seconds(large, list));
    }
    double raw_large = 1e9, raw_small = 1e9;
    for (int i = 0; i < 2; ++i) {
        raw_large = std::min(raw_large, raw_loopback_copy(large, scratch));
        raw_small = std::min(raw_small, raw_loopback_copy(small, scratch));
    }

    PushRun push_large = push_files(platform, large_ds, large);
    long rss_large = peak_child_rss_kib();
    PushRun push_small = push_files(platform, small_ds, small);
    bool clone_large_ok = false, clone_small_ok = false;
    reset_peak_rss(platform.platform_pid());
    CpuUse cpu_clone_large, cpu_clone_small;
    double clone_large = clone_download(platform, large_ds, clone_large_ok, cpu_clone_large);
    long platform_rss_clone = peak_rss_kib(platform.platform_pid());
    double clone_small = clone_download(platform, small_ds, clone_small_ok, cpu_clone_small);

    std::printf("\nreferences (this run)\n");
    std::printf("  md5sum: large %.2f s, all files %.2f s\n", md5sum_large, md5sum_all);
    std::printf("  raw loopback copy to files: large %.2f s (%.0f MiB/s), small files %.2f s (%.0f MiB/s)\n", raw_large,
                mib(large_bytes) / raw_large, raw_small, mib(small_bytes) / raw_small);
    std::printf("\nfigures (ratio = reference time / our time; higher is better)\n");
    ratio_line("md5 pass over all files vs md5sum", md5sum_all, ours_md5, 0.9);
    std::printf("  push large %s, %.2f s in all, file frames %.2f s (%.0f MiB/s)\n", push_large.ok ? "ok" : "FAILED",
                push_large.seconds, push_large.transfer_seconds,
                push_large.transfer_seconds > 0 ? mib(large_bytes) / push_large.transfer_seconds : 0.0);
    ratio_line("upload frames, large file vs raw copy", raw_large, push_large.transfer_seconds, 0.6);
    std::printf("  push small %s, %.2f s in all, file frames %.2f s (%.0f files/s)\n", push_small.ok ? "ok" : "FAILED",
                push_small.seconds, push_small.transfer_seconds,
                push_small.transfer_seconds > 0 ? static_cast<double>(small_count) / push_small.transfer_seconds : 0.0);
    ratio_line("upload frames, small files vs raw copy", raw_small, push_small.transfer_seconds, 0.3);
    ratio_line("whole push, large file vs md5sum + raw copy", md5sum_large + raw_large, push_large.seconds, 0.25);
    ratio_line(clone_large_ok ? "clone -hd, large file vs raw copy" : "clone -hd, large file FAILED", raw_large,
               clone_large, 0.5);
    ratio_line(clone_small_ok ? "clone -hd, small files vs raw copy" : "clone -hd, small files FAILED", raw_small,
               clone_small, 0.5);
    // Where the small-file time goes: two cores, and each side's CPU for every file.
    auto per_file = [&](double seconds) { return seconds * 1e6 / static_cast<double>(small_count); };
    std::printf(
        "  small files, CPU per file of the whole command: push ds-platform %.0f us, ds %.0f us; "
        "clone ds-platform %.0f us, ds %.0f us\n",
        per_file(push_small.cpu.platform), per_file(push_small.cpu.client), per_file(cpu_clone_small.platform),
        per_file(cpu_clone_small.client));
    std::printf("  client peak memory in the large push: %ld KiB, %.3f of the file's size\n", rss_large,
                static_cast<double>(rss_large) * 1024 / large_bytes);
    std::printf("  platform peak memory in the large clone: %ld KiB, %.3f of the file's size\n", platform_rss_clone,
                static_cast<double>(platform_rss_clone) * 1024 / large_bytes);
    return push_large.ok && push_small.ok && clone_large_ok && clone_small_ok ? 0 : 1;
}
