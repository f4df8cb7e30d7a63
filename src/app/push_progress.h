#pragma once
// Progress of the push senders, kept in the calling thread's settings record.
#include <string>

namespace ds {

// A fresh request id: a time-based UUID as 32 lower-case hex digits. The connection
// that sends the message keeps it.
std::string get_request_id();

// PUSHED_COUNT and PUSHED_FILE_SIZE to 0, PUSH_TOTAL_COUNT to total_count.
void init_push_monitor(long long total_count);

// The banner announcing the upload of an event's records; nothing for other events.
void print_event_begin_log(const std::string& event);

// "进度:[(pushed+step)/total=percent%]" with the percent rounded to two decimals.
std::string push_progress_text(long long pushed, long long step, long long total);

// Prints the progress line for a step of step_count records, then counts them as pushed.
void print_push_progress(long long step_count);

}  // namespace ds
