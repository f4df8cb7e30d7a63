/*
 * Builds log lines and progress bars as strings, then sends them through write_console, which
 * flushes at once so that bars without a newline still appear. Text building is separate from
 * printing, so callers can join several pieces into one write. Push progress keeps its counters in
 * the calling thread's SiteConfig, and the cached time text is per thread too, so neither needs a
 * lock.
 */
#include "core/console.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "core/debug.h"
#include "core/site_config.h"
#include "util/utf8.h"

namespace ds {
namespace {

std::string line(const char* level, const std::string& msg) {
    return "[" + console_time_stamp() + "] " + level + msg + "\n";
}

std::string bar(long long progress) {
    std::string out;
    // One block stands for two percent: 51 gives 25 blocks and 100 gives 50, while 1, 0 or a
    // negative value gives none.
    for (long long i = 0; i < progress / 2; ++i) out += "\xE2\x96\x93";  // ▓
    return out;
}

}  // namespace

void write_console(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

std::string console_time_stamp() {
    auto now = std::chrono::system_clock::now();
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
    long fraction = static_cast<long>(micros % 1000000);
    // A clone prints a line per file, many within one second: the calendar text of a second is
    // worked out once per thread.
    thread_local std::time_t formatted_second = -1;
    thread_local std::string formatted;
    if (seconds != formatted_second) {
        std::tm tm{};
        localtime_r(&seconds, &tm);
        char text[64];
        formatted.assign(text, std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm));
        formatted_second = seconds;
    }
    // The fraction goes onto a copy; appended to the cached text, it would pile up on later calls
    // within the same second.
    std::string out = formatted;
    char buf[32];
    if (fraction != 0) {
        // Zero padding keeps the value right: 1234 microseconds must read .001234.
        std::snprintf(buf, sizeof buf, ".%06ld", fraction);
        out += buf;
    }
    return out;
}

std::string local_time_text() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return std::string(buf, n);
}

void print_log(const std::string& msg) { write_console(info_line(msg)); }
void warn_log(const std::string& msg) { write_console(line("WARN  ", msg)); }
void error_log(const std::string& msg) { write_console(line("ERROR  ", msg)); }
void debug_log(const std::string& msg) {
    if (is_debug()) write_console(line("DEBUG ", msg));
}

std::string banner(const std::string& msg) {
    size_t length = util::utf8_length(msg);
    // A length of 47 leaves three dashes, one left and two right; from 50 on the message is
    // returned unchanged.
    if (length >= 50) return msg;
    size_t n = 50 - length;
    return std::string(n / 2, '-') + msg + std::string(n - n / 2, '-');
}

void print_format_log(const std::string& msg, bool print_time) {
    if (print_time) write_console("[" + console_time_stamp() + "] " + banner(msg) + "\n");
    else write_console(banner(msg) + "\n");
}

long long progress_percent(long long done, long long total) {
    // Dividing by zero would give infinity or NaN, which cannot be converted to an integer.
    if (total == 0) return 0;
    double value = static_cast<double>(done) / static_cast<double>(total) * 100.0;
    // One of eight is 12.5 and gives 12; three of eight is 37.5 and gives 38.
    return static_cast<long long>(std::nearbyint(value));  // default rounding: half to even
}

std::string progress_bar_text(long long batch_count) {
    SiteConfig& config = site_config();
    // Building the text changes the counter, so a second call for the same batch counts it twice.
    config.PUSHED_COUNT += batch_count;
    long long progress = progress_percent(config.PUSHED_COUNT, config.PUSH_TOTAL_COUNT);
    return "\r[" + console_time_stamp() + "] 进度:[(" + std::to_string(config.PUSHED_COUNT) + "+" +
           std::to_string(batch_count) + ")/" + std::to_string(config.PUSH_TOTAL_COUNT) + "=" +
           std::to_string(progress) + "%]:  " + bar(progress);
}

void progress_bar(long long batch_count) { write_console(progress_bar_text(batch_count)); }

std::string info_line(const std::string& msg) { return line("INFO  ", msg); }

std::string pull_progress_text(long long file_size, long long downloaded_size) {
    long long progress = 100;
    std::string text;
    // An empty file has no ratio to work out and is shown as 100 percent.
    if (file_size == 0) {
        if (is_debug()) text = line("DEBUG ", "文件大小为0，downloaded_size：" + std::to_string(downloaded_size));
    } else {
        // Capped, so receiving more bytes than file_size cannot lengthen the bar past 50 blocks.
        progress = std::min(100LL, progress_percent(downloaded_size, file_size));
    }
    // The carriage return with no newline redraws the bar in place; a debug line, if there is one,
    // comes before it.
    return text + "\r[" + console_time_stamp() + "] 进度:[(" + std::to_string(downloaded_size) + ")/" +
           std::to_string(file_size) + "=" + std::to_string(progress) + "%]:  " + bar(progress);
}

void pull_progress_bar(long long file_size, long long downloaded_size) {
    write_console(pull_progress_text(file_size, downloaded_size));
}

}  // namespace ds
