// Sample pipeline throughput: checking (schema validation, audio probing) and
// conversion (content hashing) of a generated sample file over real WAV files, for
// PC 1 and 2, with peak memory for two file sizes. The reference, measured in the
// same run, is a plain read-and-parse of the same sample file on one thread.
//
//   bench_staging [files] [lines]      (defaults 20000 and 200000)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/site_config.h"
#include "staging/quality_check.h"
#include "staging/quality_format.h"
#include "staging/sample_pipeline.h"
#include "staging/sample_pipeline_check.h"
#include "staging/sample_pipeline_convert.h"
#include "staging/sample_pipeline_lines.h"
#include "staging/schema_catalogue.h"
#include "staging/schema_check.h"
#include "workspace/staging_journal.h"

// The parent process writes the WAV files and two sample files, times a plain parse of the longer
// one, then starts its own binary again with --run for each mix of length and PC. The child fills
// a PipelineContext with in-process rules and platform answers, runs the check, sample_add and two
// conversions in that order, and prints one line of key=value figures. The parent reads that line
// back through a temporary file and sets it against the reference. Each run has its own process
// because a process's recorded peak memory never falls.
extern char** environ;

namespace {

using namespace ds;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Accumulates worker time in nanoseconds across threads.
struct Meter {
    // Atomic because workers can add to one Meter at the same time. The spans are steady-clock
    // time, so they include waiting, and their sum over two workers can exceed the elapsed time.
    std::atomic<long long> ns{0};
    template <class F>
    auto time(F&& f) {
        auto t = Clock::now();
        // The destructor adds the span after f() has produced its result, and also when f()
        // throws, so a rejected line is still counted and its exception reaches the caller.
        struct Add {
            Meter* m;
            Clock::time_point t;
            ~Add() { m->ns += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t).count(); }
        } add{this, t};
        return f();
    }
    double s() const { return static_cast<double>(ns.load()) / 1e9; }
};

// Writes a 44-byte header and 1600 two-byte samples, 3244 bytes in all. Numbers are copied in host
// byte order, which matches WAV only on a little-endian machine. The first sample equals the seed,
// so seeds below 32768 give files with different contents.
void write_wav(const std::string& path, int seed) {
    const int rate = 16000, frames = 1600;  // 0.1 s of 16-bit mono
    std::vector<char> buf(44 + frames * 2);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&buf[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&buf[at], &v, 2); };
    std::memcpy(&buf[0], "RIFF", 4);
    put32(4, static_cast<uint32_t>(buf.size() - 8));
    std::memcpy(&buf[8], "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, rate);
    put32(28, rate * 2);
    put16(32, 2);
    put16(34, 16);
    std::memcpy(&buf[36], "data", 4);
    put32(40, frames * 2);
    for (int i = 0; i < frames; ++i) put16(44 + 2 * i, static_cast<uint16_t>((i * 37 + seed) & 0x7fff));
    std::ofstream(path, std::ios::binary).write(buf.data(), static_cast<std::streamsize>(buf.size()));
}

// files must be at least 1, since line i names WAV i % files. With the defaults the long file
// names each WAV 10 times, while the 50,000-line file names f0 to f9999 three times and the rest
// twice.
void make_inputs(const fs::path& dir, int files, long long lines) {
    fs::create_directories(dir / "wav");
    for (int i = 0; i < files; ++i) write_wav((dir / "wav" / ("f" + std::to_string(i) + ".wav")).string(), i);
    for (long long n : {lines / 4, lines}) {
        std::ofstream out(dir / ("samples_" + std::to_string(n) + ".jsonl"));
        for (long long i = 0; i < n; ++i) {
            // The end time of 0.05 s lies inside the 0.1 s of audio from write_wav. The directory
            // goes into the JSON text unescaped, so its path must hold no quote or backslash.
            out << R"({"sample_id": "s)" << i << R"(", "attribute": {"path": ")" << (dir / "wav").string() << "/f"
                << (i % files) << R"(.wav", "file_type": "audio"}, "annotation": [{"timestamp": {"begin_time": 0, )"
                << R"("end_time": 0.05}, "transcription": {"text": ["line )" << i << R"("], "language": "zh"}}]})"
                << "\n";
        }
    }
}

// The second schema sets additionalProperties to false and lists the timestamp and transcription
// keys that make_inputs puts in an annotation entry, so a new key there needs a property here.
const char* kCatalogue = R"({
 "sample_normal_file_": {"$schema": "http://json-schema.org/draft-06/schema#", "type": "object", "required": ["sample_id"],
   "properties": {"sample_id": {"type": "string", "minLength": 1, "maxLength": 256},
     "attribute": {"type": "object", "required": ["path"], "properties": {"path": {"type": "string"}, "file_type": {"type": "string"}}},
     "annotation": {"type": "array", "items": {"type": "object"}}}},
 "sample_normal_audio_": {"$schema": "http://json-schema.org/draft-06/schema#", "title": "audio schema", "type": "object",
   "additionalProperties": false, "properties": {"sample_id": {"type": "string", "maxLength": 256}, "seg_id": {"type": "string"},
     "timestamp": {"type": "object", "properties": {"begin_time": {"type": "number", "minimum": 0}, "end_time": {"type": "number", "minimum": 0}}},
     "transcription": {"type": "object", "properties": {"text": {"type": "array", "items": {"type": "string", "maxLength": 1024}},
       "language": {"type": "string", "enum": ["zh", "en"]}}}}}})";

// One measured run in this process; prints one result line.
int run_once(const std::string& sample_file, int pc, const fs::path& work) {
    fs::create_directories(work);
    auto catalogue = std::make_shared<staging::SchemaCatalogue>(util::Json::parse(kCatalogue));
    util::Json ds = util::Json::parse(R"({"dsId": "1", "dataType": "normal", "org": "norvane",
        "annotation": {"type": ["audio"], "audio": {"acoustic": {"sample_rate": 16000}}}})");
    auto entry = staging::schema::get_scheme_json_by_dataset(*catalogue, ds);
    auto quality = std::make_shared<staging::QualityContext>(staging::QualityContext{ds, work / "no_switch"});
    Meter validation, probing, hashing_probe;

    staging::PipelineContext ctx;
    ctx.staging_dir = work.string();
    workspace::StagingJournal journal(ctx.staging_dir);  // the change files go through it, as in a command
    // The context holds only a pointer, so the journal must outlive the pipeline calls below.
    ctx.journal = &journal;
    ctx.last_version = SiteConfig::NON_VERSION;
    ctx.ds_info = ds;
    ctx.ds_file_type = "audio";
    ctx.pc = pc;
    ctx.rules.check_line = [&](const util::Json& s) {
        validation.time([&] {
            staging::schema::check_sample_file(*catalogue, s, "audio");
            return 0;
        });
    };
    ctx.rules.check_entry = [&](const util::Json& e) {
        validation.time([&] {
            staging::schema::check_annotation(*entry, e);
            return 0;
        });
    };
    ctx.rules.data_quality = [&](const std::set<std::string>& seen, const std::string& local, const util::Json& a,
                                 const util::Json* ann) {
        return probing.time([&] { return staging::validate_data_quality(seen, local, a, ann, *quality); });
    };
    // Passed in without a Meter, so its time shows up in neither the validation nor the probing
    // figure.
    ctx.rules.file_format = staging::check_file_format;
    ctx.platform.setting = [](const std::string&) { return std::string("skip"); };
    ctx.platform.check_raw_data_exists = [](const std::string&, const std::string&,
                                            const std::vector<std::string>& names) {
        util::Json m = util::Json::object();
        for (const auto& n : names) m[n] = "00000000000000000000000000000000";  // every file differs: all hashed
        return m;
    };

    // The check comes first: it alone is given the sample file, and the later stages get just the
    // context.
    auto t0 = Clock::now();
    staging::parallel_check_sample_file(sample_file, OperateType::ADD, ctx);
    double check_s = seconds_since(t0);
    // This call is in none of the printed times. As the first conversion happens here, both timed
    // conversions below repeat work already done once.
    staging::sample_add(ctx, false);  // sample-id stage (registration switched off) and a first conversion
    auto t1 = Clock::now();
    staging::parallel_parsing_file_and_ann(ctx, false);  // no formal version: nothing hashed
    double convert_plain_s = seconds_since(t1);
    ctx.last_version = "v1";  // the version holds every name with other content: every file hashed
    // Only last_version has changed since the previous timed call, so the difference between the
    // two times is the cost of hashing.
    auto t2 = Clock::now();
    staging::parallel_parsing_file_and_ann(ctx, false);
    double convert_hash_s = seconds_since(t2);

    journal.commit();
    long long lines = staging::count_text_lines(sample_file);
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    // The conversion without hashing is left out of the total: with a check of 4 s, a hashed
    // conversion of 3 s and a plain one of 1 s, the total is 7 s.
    double total = check_s + convert_hash_s;
    std::printf(
        "lines=%lld pc=%d check_s=%.3f convert_s=%.3f convert_nohash_s=%.3f total_s=%.3f lines_per_s=%.0f "
        "validation_cpu_s=%.3f probe_cpu_s=%.3f hash_s=%.3f maxrss_kb=%ld\n",
        lines, pc, check_s, convert_hash_s, convert_plain_s, total, static_cast<double>(lines) / total, validation.s(),
        probing.s(), convert_hash_s - convert_plain_s, ru.ru_maxrss);
    return 0;
}

// Returns the last output line that begins with lines=, or an empty string if there is none. The
// exit status is not consulted: the child prints that line at its very end, so one that stops
// early leaves nothing to find. The output file is named after the parent's pid, so only one child
// may run at a time.
std::string run_child(const std::string& self, const std::vector<std::string>& args) {
    std::string out_file =
        (fs::temp_directory_path() / ("bench_staging_" + std::to_string(::getpid()) + ".out")).string();
    std::vector<std::string> full{self};
    full.insert(full.end(), args.begin(), args.end());
    // These pointers lead into the strings of full, which must stay unchanged until the child is
    // spawned.
    std::vector<char*> argv;
    for (auto& a : full) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    if (posix_spawn(&pid, self.c_str(), &fa, nullptr, argv.data(), environ) != 0) return "";
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::ifstream in(out_file);
    std::string line, last;
    while (std::getline(in, line)) {
        if (line.rfind("lines=", 0) == 0) last = line;
    }
    fs::remove(out_file);
    return last;
}

double field(const std::string& line, const std::string& key) {
    size_t k = line.find(key + "=");
    return k == std::string::npos ? 0 : std::atof(line.c_str() + k + key.size() + 1);
}

}  // namespace

int main(int argc, char** argv) {
    // Child mode, with the four arguments that the loop below passes. It has to be tested first,
    // or a child would read --run as a file count and go on to make inputs of its own.
    if (argc == 5 && std::string(argv[1]) == "--run") return run_once(argv[2], std::atoi(argv[3]), argv[4]);
    int files = argc > 1 ? std::atoi(argv[1]) : 20000;
    long long lines = argc > 2 ? std::atoll(argv[2]) : 200000;
    fs::path dir = fs::temp_directory_path() / ("bench_staging_" + std::to_string(::getpid()));
    auto t = Clock::now();
    make_inputs(dir, files, lines);
    std::printf("inputs: %d WAV files, %lld and %lld lines, made in %.1f s\n", files, lines / 4, lines,
                seconds_since(t));

    // Reference: read and parse every line of the big file on one thread.
    std::string big = (dir / ("samples_" + std::to_string(lines) + ".jsonl")).string();
    auto r0 = Clock::now();
    {
        staging::LineReader reader(big);
        std::string line;
        size_t members = 0;
        while (reader.next(line)) members += util::Json::parse(line).size();
        if (members == 0) std::printf("empty input\n");
    }
    double ref_s = seconds_since(r0);
    std::printf("reference (read + parse, 1 thread): %.3f s, %.0f lines/s\n", ref_s,
                static_cast<double>(lines) / ref_s);

    std::string self = fs::canonical("/proc/self/exe").string();
    int run = 0;
    for (auto [n, pc] :
         std::vector<std::pair<long long, int>>{{lines / 4, 1}, {lines, 1}, {lines / 4, 2}, {lines, 2}}) {
        std::string file = (dir / ("samples_" + std::to_string(n) + ".jsonl")).string();
        // Each run gets a work directory of its own, run0 to run3, so it meets no journal or
        // change files of an earlier run.
        std::string out =
            run_child(self, {"--run", file, std::to_string(pc), (dir / ("run" + std::to_string(run++))).string()});
        if (out.empty()) {
            std::printf("run lines=%lld pc=%d failed\n", n, pc);
            continue;
        }
        // Time open to all workers together: a 7 s run with pc=2 gives 14 s, so 3.5 s of
        // validation is 25%.
        double total = field(out, "total_s"), worker = total * pc;
        // The reference is scaled to this run's line count: at 2 s for 200,000 lines, 50,000 lines
        // count as 0.5 s, and a total of 7 s prints as 14x.
        std::printf(
            "%s\n  -> %.2fx the reference time; share of worker time: validation %.0f%%, probing %.0f%%, "
            "hashing %.0f%%\n",
            out.c_str(), total / (ref_s * static_cast<double>(n) / static_cast<double>(lines)),
            100 * field(out, "validation_cpu_s") / worker, 100 * field(out, "probe_cpu_s") / worker,
            100 * field(out, "hash_s") * pc / worker);
    }
    // Setting BENCH_KEEP to any value, even an empty one, keeps the inputs and the run
    // directories.
    if (!std::getenv("BENCH_KEEP")) fs::remove_all(dir);
    return 0;
}
