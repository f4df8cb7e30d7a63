#pragma once
// Everything the client tells the user goes through these functions: one write per line.
#include <string>

namespace ds {

// "YYYY-MM-DD HH:MM:SS.ffffff", fraction left out when the microseconds are zero.
std::string console_time_stamp();
// "%Y-%m-%d %H:%M:%S" of now, local time.
std::string local_time_text();

void print_log(const std::string& msg);
void warn_log(const std::string& msg);
void error_log(const std::string& msg);
void debug_log(const std::string& msg);
void print_format_log(const std::string& msg, bool print_time = true);

// The message centred in 50 characters of '-' (an odd dash goes to the right).
std::string banner(const std::string& msg);

// Push progress from the calling thread's counters; batch_count 0 redraws.
void progress_bar(long long batch_count = 0);
void pull_progress_bar(long long file_size, long long downloaded_size);

// What print_log, progress_bar and pull_progress_bar write, for a caller that writes several
// pieces at once (progress_bar_text counts as progress_bar does).
std::string info_line(const std::string& msg);
std::string progress_bar_text(long long batch_count);
std::string pull_progress_text(long long file_size, long long downloaded_size);

// Progress value rounded half to even; a zero total shows 0.
long long progress_percent(long long done, long long total);

// Writes text to standard output in one call and flushes.
void write_console(const std::string& text);

}  // namespace ds
