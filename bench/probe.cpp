// Probe and checksum speed, each against md5sum measured in the same run on the same files:
//   probes/s of get_file_attr (checksum + audio fields) vs files/s of md5sum
//   MB/s of get_file_md5 on a large file vs MB/s of md5sum (must stay >= 0.9x)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sync/probe/file_attr.h"
#include "util/md5.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

template <typename F>
double best_of(int runs, F&& body) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        body();
        best = std::min(best, seconds_since(start));
    }
    return best;
}

}  // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / ("ds_bench_probe_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string cd = "cd '" + dir.string() + "' && ";

    // Ten seconds of speech-like audio in each format the probes distinguish.
    const std::vector<std::pair<std::string, std::string>> makers = {
        {"a.wav", "sox -V1 -r 16000 -c 1 -n -b 16 a.wav synth 10 sine 300"},
        {"f.wav", "sox -V1 -r 16000 -c 1 -n -e floating-point -b 32 f.wav synth 10 sine 300"},
        {"a.flac", "sox -V1 -r 16000 -c 1 -n a.flac synth 10 sine 300"},
        {"a.mp3", "ffmpeg -v error -y -f lavfi -i sine=f=300:r=16000 -t 10 -c:a libmp3lame -b:a 32k a.mp3"},
        {"a.ogg", "ffmpeg -v error -y -f lavfi -i sine=f=300:r=16000 -t 10 -c:a libvorbis a.ogg"},
        {"a.opus", "ffmpeg -v error -y -f lavfi -i sine=f=300:r=48000 -t 10 -c:a libopus a.opus"},
    };
    for (const auto& [name, command] : makers) run(cd + command);

    std::printf("%-8s %12s %14s %8s\n", "format", "probes/s", "md5sum files/s", "ratio");
    const int rounds = 200;
    for (const auto& [name, command] : makers) {
        const std::string file = (dir / name).string();
        double probe = best_of(3, [&] {
            for (int i = 0; i < rounds; ++i) ds::sync::get_file_attr(file, true, true, "audio");
        });
        // md5sum reads the same file the same number of times in one process.
        std::string args;
        for (int i = 0; i < rounds; ++i) args += " '" + file + "'";
        double reference = best_of(3, [&] { run("md5sum" + args + " > /dev/null"); });
        std::printf("%-8s %12.0f %14.0f %8.2f\n", name.c_str(), rounds / probe, rounds / reference, reference / probe);
    }

    // A large file, read from the page cache: hashing speed, not disk speed.
    const fs::path big = dir / "big.bin";
    {
        std::vector<char> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 2654435761u) >> 13);
        std::ofstream out(big, std::ios::binary);
        for (int i = 0; i < 512; ++i) {
            block[i] ^= static_cast<char>(i);
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    const double mb = static_cast<double>(fs::file_size(big)) / (1 << 20);
    run("cat '" + big.string() + "' > /dev/null");
    std::string ours_digest;
    double ours = best_of(5, [&] { ours_digest = ds::util::get_file_md5(big); });
    double reference = best_of(5, [&] { run("md5sum '" + big.string() + "' > /dev/null"); });
    std::printf("\nmd5 of %.0f MiB: get_file_md5 %.0f MB/s, md5sum %.0f MB/s, ratio %.2f (need >= 0.90)\n", mb,
                mb / ours, mb / reference, reference / ours);

    fs::remove_all(dir);
    return 0;
}
