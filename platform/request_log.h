#pragma once
// JSON-lines log of every request and WebSocket frame, for tests and for people trying ds
// offline. Credentials never reach it: the server replaces them by what they proved.
#include <filesystem>
#include <fstream>
#include <mutex>

#include "util/json_writer.h"

namespace ds::platform {

// The log keeps this much of a request body or text frame (and its size), so a huge payload
// never becomes a huge log line; everything the client itself sends fits whole.
inline constexpr std::size_t kLoggedPayloadBytes = 1U << 20;

class RequestLog {
public:
    explicit RequestLog(const std::filesystem::path& file);
    // Adds "time" (seconds since the epoch, with fractions) in front and writes one line.
    void write(const util::Json& entry) { append(line(entry)); }
    // The line write() would write, stamped now.
    static std::string line(const util::Json& entry);
    // The stamp of a line written now.
    static double now_seconds();
    // Writes whole lines at once.
    void append(std::string_view lines);

private:
    std::mutex mutex_;
    std::ofstream out_;
};

}  // namespace ds::platform
