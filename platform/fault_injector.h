#pragma once
// Test faults: the next N requests (or WebSocket connections) of a route get a status,
// a delay, a dropped connection or a close with a reason instead of the normal answer.
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "util/json_writer.h"

namespace ds::platform {

struct Fault {
    std::string route;                         // matched against the end of the request path
    std::string method;                        // empty: any
    int count = 1;                             // how many requests it applies to
    int skip = 0;                              // matching requests let through before it applies
    int status = 0;                            // answer with this status (0: normal answer)
    std::string body;                          // body for that status
    int delay_ms = 0;                          // wait before answering (or before handling a WebSocket frame)
    bool drop = false;                         // cut the connection without an answer
    std::string close_reason;                  // WebSocket: close with this reason
    int close_after_frames = 1;                // ... upon this many received frames (1: the first)
    long long drop_after_bytes = -1;           // WebSocket: cut after this many received payload bytes
    long long pull_end_file_after_bytes = -1;  // file pull: END_FILE after this many bytes of one file (once)
    long long drop_after_sent_bytes = -1;      // WebSocket: cut after this many sent binary bytes
    std::string fail_after;                    // the route runs and fails after this step of its own ("storage")
    // WebSocket, counted over received frames (0: off). Upon that frame, without handing it on:
    // close normally with no reason text, as a proxy would; with delay_ms, that long after the
    // frame, handing on what arrives meanwhile.
    int ws_quiet_close_at_frame = 0;
    int ws_cut_at_frame = 0;  // cut the TCP connection
    // Upon that frame, after handing it on: send ws_reply_text as one more text frame.
    int ws_reply_at_frame = 0;
    std::string ws_reply_text;
};

class FaultInjector {
public:
    // Parses {route, count, skip, method, status, body, delay_ms, drop, close_reason,
    // close_after_frames, drop_after_bytes, pull_end_file_after_bytes, drop_after_sent_bytes,
    // fail_after, ws_quiet_close_at_frame, ws_cut_at_frame, ws_reply_at_frame, ws_reply_text};
    // throws std::invalid_argument on a bad request.
    static Fault parse(const util::Json& request);
    void add(Fault fault);
    void clear();
    // Consumes one use of the first fault matching the request, if any (faults inside a
    // route's steps are left for take_step).
    std::optional<Fault> take(const std::string& method, const std::string& path);
    // True, consuming one use, when a fault asks the request to fail after `step`.
    bool take_step(const std::string& method, const std::string& path, const std::string& step);

private:
    std::mutex mutex_;
    std::deque<Fault> faults_;
};

}  // namespace ds::platform
