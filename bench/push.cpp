// Push benchmark: the md5 pass against md5sum on the same files, upload throughput of a mix
// (one large file, many small ones) against a raw loopback copy of the same bytes, and the
// client's peak memory for two sizes of the large file. Every figure is a ratio against a
// reference measured in this run.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "support/platform_fixture.h"
#include "util/md5.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using ds::util::Json;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void write_pattern(const fs::path& path, std::size_t size, unsigned seed) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string block(1 << 20, '\0');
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

// Sends every file's bytes over one loopback TCP connection to a reader that discards them.
double raw_loopback_copy(const std::vector<fs::path>& files) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener, 1);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    std::thread reader([listener] {
        int peer = ::accept(listener, nullptr, nullptr);
        std::string buf(1 << 20, '\0');
        while (::read(peer, buf.data(), buf.size()) > 0) {
        }
        ::close(peer);
    });
    int out = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(out, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    auto start = Clock::now();
    std::string buf(4194304, '\0');
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0) {
            const char* p = buf.data();
            std::size_t left = static_cast<std::size_t>(in.gcount());
            while (left > 0) {
                ssize_t n = ::write(out, p, left);
                if (n <= 0) break;
                p += n;
                left -= static_cast<std::size_t>(n);
            }
        }
    }
    ::shutdown(out, SHUT_WR);
    reader.join();
    double elapsed = seconds_since(start);
    ::close(out);
    ::close(listener);
    return elapsed;
}

long peak_child_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

struct PushRun {
    double seconds = 0;
    double transfer_seconds = 0;  // first to last file frame, from the platform's log
    bool ok = false;
};

PushRun push_files(ds::test::PlatformFixture& platform, const std::vector<fs::path>& files, const std::string& dir) {
    const char* ds_name = "norvane_phy_public_demo";
    Json row = platform.query("SELECT info FROM datasets WHERE ds_name = ?1", Json::array({ds_name}))[0];
    fs::path workspace = platform.work_dir() / ds_name;
    fs::create_directories(workspace / ".ds_cache/changes/v1.0.1");
    std::ofstream(workspace / ".ds_cache/ds_info") << ds::util::dump_json(Json::parse(row["info"].get<std::string>()));
    Json paths = Json::object();
    for (const auto& f : files) paths[f.string()] = dir + "/" + f.filename().string();
    Json line = {{"event", "raw_data_add"},
                 {"params", {{"paths", paths}, {"target_path", ""}, {"force", false}, {"file_type", "audio"}}}};
    std::ofstream(workspace / ".ds_cache/changes/v1.0.1/raw-data.jsonl-bench|00000000") << ds::util::json_line(line);

    std::size_t log_start = platform.request_log().size();
    auto start = Clock::now();
    auto result = platform.run_ds({"push"}, {}, workspace);
    PushRun run;
    run.seconds = seconds_since(start);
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

}  // namespace

int main() {
    // The second round is the 1 GiB mix: 10,000 small files and one large file filling the rest.
    const std::size_t small_count = 10000, small_size = 16 << 10;
    const std::size_t large_sizes[] = {std::size_t(128) << 20, (std::size_t(1) << 30) - small_count * small_size};

    ds::test::PlatformFixture platform;
    fs::path src = platform.root() / "bench-src";
    std::vector<fs::path> small;
    for (std::size_t i = 0; i < small_count; ++i) {
        small.push_back(src / ("s" + std::to_string(i) + ".wav"));
        write_pattern(small.back(), small_size, static_cast<unsigned>(i + 10));
    }

    std::printf("push benchmark: %zu small files of %zu KiB and one large file\n", small_count, small_size >> 10);
    long rss[2] = {0, 0};
    for (int round = 0; round < 2; ++round) {
        fs::path large = src / ("large" + std::to_string(round) + ".wav");
        write_pattern(large, large_sizes[round], 7u + static_cast<unsigned>(round));
        std::vector<fs::path> files = small;
        files.push_back(large);
        double total_bytes = static_cast<double>(large_sizes[round] + small_count * small_size);

        // md5 pass over the files against md5sum on the same files (page cache warm for both).
        raw_loopback_copy(files);
        // Best of three, alternating, so that load from other processes hits both alike.
        // The file list goes through xargs: 10,000 names exceed one command line.
        fs::path list = platform.root() / "bench-files.lst";
        {
            std::ofstream out(list, std::ios::binary);
            for (const auto& f : files) out << f.string() << '\0';
        }
        std::string cmd = "xargs -0 md5sum <'" + list.string() + "' >/dev/null";
        double ours = 1e9, reference = 1e9;
        for (int i = 0; i < 3; ++i) {
            auto start = Clock::now();
            for (const auto& f : files) ds::util::get_file_md5(f);
            ours = std::min(ours, seconds_since(start));
            start = Clock::now();
            if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "md5sum failed\n");
            reference = std::min(reference, seconds_since(start));
        }

        double raw = raw_loopback_copy(files);
        PushRun run = push_files(platform, files, "round" + std::to_string(round));
        rss[round] = peak_child_rss_kib();

        std::printf("\nlarge file %zu MiB, %.0f MiB in all\n", large_sizes[round] >> 20, total_bytes / (1 << 20));
        std::printf("  md5 pass %.3f s, md5sum %.3f s: speed ratio %.2f (md5sum = 1)\n", ours, reference,
                    reference / ours);
        std::printf("  raw loopback copy %.3f s (%.0f MiB/s)\n", raw, total_bytes / (1 << 20) / raw);
        std::printf("  push %s: %.2f s in all, file frames over %.2f s (%.0f MiB/s): throughput ratio %.2f "
                    "(frames only) / %.2f (whole push) against the raw copy\n",
                    run.ok ? "ok" : "FAILED", run.seconds, run.transfer_seconds,
                    run.transfer_seconds > 0 ? total_bytes / (1 << 20) / run.transfer_seconds : 0.0,
                    run.transfer_seconds > 0 ? raw / run.transfer_seconds : 0.0, raw / run.seconds);
        std::printf("  peak resident memory of any finished child so far (ds, md5sum): %ld KiB\n", rss[round]);
    }
    std::printf("\nclient peak memory, large file %zu MiB vs %zu MiB: ratio %.2f\n", large_sizes[1] >> 20,
                large_sizes[0] >> 20, static_cast<double>(rss[1]) / static_cast<double>(rss[0]));
    return 0;
}
