// Sample annotation entries validated per second against the built-in audio schema, by our
// validator and, in the same run on the same entries, by python3-jsonschema (Draft6Validator
// with format checking). Prints both rates and their ratio.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "staging/audio_schema.h"
#include "util/json_writer.h"
#include "util/jsonschema/schema.h"

namespace {

using ds::util::Json;

// The index only shapes the ids; whatever else varies comes from the generator, so adding,
// removing or reordering a draw changes what later entries get.
Json make_entry(std::mt19937& rng, size_t i) {
    const auto& languages = ds::staging::audio_schema_languages();
    const auto& dialects = ds::staging::audio_schema_dialects();
    std::string id = "sample_" + std::to_string(i);
    Json text = Json::array();
    // The bound is drawn again at each check: the first check always passes, the second unless the
    // draw is 0, the third only on 2, so an entry gets one to three texts.
    for (int k = 0; k < 1 + static_cast<int>(rng() % 3); ++k)
        text.push_back("今天天气很好 utterance " + std::to_string(rng() % 100000));
    double begin = static_cast<double>(rng() % 10000) / 100.0;
    return {
        {"sample_id", id},
        {"parent_sample_id", id},
        {"seg_id", "000000000"},
        {"sample_info", {{"device_id", "dev-" + std::to_string(rng() % 50)}, {"product_id", "p1"}}},
        {"timestamp", {{"begin_time", begin}, {"end_time", begin + 1.25}}},
        {"transcription",
         {{"text", text},
          {"confidence", {0.5, 0.75}},
          {"language", languages[rng() % languages.size()]},
          {"dialect", dialects[rng() % dialects.size()]}}},
        {"speaker",
         {{"id", "spk" + std::to_string(rng() % 1000)}, {"gender", rng() % 2 ? "male" : "female"}, {"age", "adult"}}},
        {"custom", {{"batch", 7}}},
    };
}

// Returns 0 when the pipe cannot be opened or no number comes back, for example because the module
// is missing; main takes that as not available.
double python_rate(const std::filesystem::path& schema_file, const std::filesystem::path& lines_file) {
    // The timer starts after both files are parsed and the validator is built, so only validation
    // counts. validate raises on the first invalid entry, and then no rate is printed.
    const char* script =
        "import json, sys, time\n"
        "from jsonschema import Draft6Validator, FormatChecker\n"
        "schema = json.load(open(sys.argv[1]))\n"
        "lines = [json.loads(l) for l in open(sys.argv[2])]\n"
        "v = Draft6Validator(schema, format_checker=FormatChecker())\n"
        "t = time.perf_counter()\n"
        "for x in lines: v.validate(x)\n"
        "print(len(lines) / (time.perf_counter() - t))\n";
    std::filesystem::path script_file = schema_file.parent_path() / "bench.py";
    std::ofstream(script_file) << script;
    // Debian's interpreter, where python3-jsonschema is installed.
    std::string command =
        "/usr/bin/python3 " + script_file.string() + " " + schema_file.string() + " " + lines_file.string();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return 0;
    char buffer[128] = {};
    double rate = 0;
    if (std::fgets(buffer, sizeof buffer, pipe)) rate = std::atof(buffer);
    pclose(pipe);
    return rate;
}

}  // namespace

int main(int argc, char** argv) {
    size_t count = argc > 1 ? std::stoul(argv[1]) : 20000;
    std::mt19937 rng(42);
    std::vector<Json> entries;
    for (size_t i = 0; i < count; ++i) entries.push_back(make_entry(rng, i));

    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("bench_validate_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "schema.json") << ds::util::dump_json(ds::staging::audio_schema());
    {
        // The inner scope closes the stream, so the lines are flushed before Python opens the
        // file.
        std::ofstream lines(dir / "lines.jsonl");
        for (const auto& e : entries) lines << ds::util::json_line(e);
    }

    ds::util::jsonschema::Schema schema(ds::staging::audio_schema());
    size_t invalid = 0, rounds = 0, validated = 0;
    auto start = std::chrono::steady_clock::now();
    double seconds = 0;
    // Whole passes are repeated until a second has gone by, with the clock read once per pass so
    // that it adds little to the measured time. With 20000 entries, 30 rounds in 1.2 seconds make
    // 600000 validated and a rate of 500000 per second.
    do {
        for (const auto& e : entries) invalid += schema.validate(e).has_value();
        validated += entries.size();
        ++rounds;
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (seconds < 1.0);
    double ours = static_cast<double>(validated) / seconds;

    double python = python_rate(dir / "schema.json", dir / "lines.jsonl");
    fs::remove_all(dir);

    // invalid adds up over all rounds, so it is divided back to one pass: 3 invalid entries over
    // 30 rounds count 90 and print as 3.
    std::printf("entries: %zu (invalid: %zu), rounds: %zu\n", count, invalid / rounds, rounds);
    std::printf("ds validator:      %12.0f entries/s\n", ours);
    // Returning here also keeps the ratio below from dividing by zero.
    if (python <= 0) {
        std::printf("python3-jsonschema: not available (/usr/bin/python3 with python3-jsonschema)\n");
        return 1;
    }
    std::printf("python3-jsonschema: %12.0f entries/s\n", python);
    std::printf("ratio:              %12.1fx\n", ours / python);
    return 0;
}
