/*
 * Times the steps of checking a sample file: reading, parsing, compiling the schema and
 * validating. Each step finishes for all lines before the next begins, so two neighbouring clock
 * readings bound one step. The lines and their parsed values all stay in memory until the end.
 */
#include "app/test_command_hooks.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "core/console.h"
#include "staging/audio_schema.h"
#include "staging/file_utils.h"
#include "util/jsonschema/schema.h"

namespace ds::app {
namespace {

using Clock = std::chrono::steady_clock;

// Seconds with three decimals: 1500 milliseconds give "1.500s".
std::string elapsed(Clock::time_point from, Clock::time_point to) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3fs", std::chrono::duration<double>(to - from).count());
    return buf;
}

}  // namespace

// Reads, parses and validates every line against the built-in audio schema; nothing is sent.
void time_sample_file_validation(const std::string& path) {
    auto start = Clock::now();
    std::vector<std::string> lines = staging::read_lines(path);
    auto read_done = Clock::now();
    std::vector<util::Json> values;
    values.reserve(lines.size());
    for (const auto& line : lines) values.push_back(staging::to_json(line, path));
    auto parse_done = Clock::now();
    // Compiled once and used for all values, so its cost shows up as a separate figure.
    util::jsonschema::Schema schema(staging::audio_schema());
    auto compile_done = Clock::now();
    size_t invalid = 0;
    for (const auto& value : values)
        if (!schema.is_valid(value)) ++invalid;
    auto validate_done = Clock::now();
    // Printing waits until the last reading, so console output is not part of the measured times.
    print_log("读取 " + std::to_string(lines.size()) + " 行: " + elapsed(start, read_done));
    print_log("解析JSON: " + elapsed(read_done, parse_done));
    print_log("编译schema: " + elapsed(parse_done, compile_done));
    print_log("校验schema: " + elapsed(compile_done, validate_done) + ", 不合法行数: " + std::to_string(invalid));
}

}  // namespace ds::app
