#pragma once
// The request-log lines of one WebSocket connection's frames. Every line carries the
// connection's path: it is written out once per connection instead of for every frame, which
// matters when many small files make three frames each.
#include <string>
#include <string_view>

#include "util/json_writer.h"

namespace ds::platform {

enum class FrameDirection { in, out };

class FrameLogLines {
public:
    explicit FrameLogLines(const std::string& path);

    // {"time": now, "kind": "ws", "path": ..., "direction": ..., "type": ..., then the members of
    // `rest`}: the line RequestLog::line gives for the whole entry, stamped now.
    std::string line(FrameDirection direction, std::string_view type, const util::Json& rest) const;
    // The same for a binary frame, whose only other member is its size.
    std::string binary_line(FrameDirection direction, std::size_t size) const;

private:
    std::string start(FrameDirection direction, std::string_view type) const;

    std::string in_;   // "kind": "ws", "path": "...", "direction": "in"
    std::string out_;  // the same with "out"
};

}  // namespace ds::platform
