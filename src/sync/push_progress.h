#pragma once
// Progress of the push senders, on the calling thread's settings counters.
#include <optional>
#include <string>

namespace ds::sync {

// Counters to zero and the total of the coming step.
void init_push_monitor(long long total_count);

// "进度:[(pushed+step)/total=percent%]" with the percentage rounded to two decimals.
std::string progress_text(long long pushed, long long step, long long total);

// Prints the progress line of a step and adds the step to the pushed count.
void print_progress(long long step);

// The start line of an event's group, if the event has one.
std::optional<std::string> event_begin_text(const std::string& event);
void print_event_begin_log(const std::string& event);

}  // namespace ds::sync
