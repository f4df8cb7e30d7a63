/*
 * Assembles log lines as JSON text by joining pieces. The constructor renders the fixed members
 * once per direction, start adds the time and type and leaves the object open, and the two line
 * functions close it.
 */
#include "frame_log_lines.h"

#include "request_log.h"

namespace ds::platform {
namespace {

// Returns members without braces, to be placed in the middle of an object.
std::string members(const std::string& path, const char* direction) {
    std::string text = "\"kind\": \"ws\", \"path\": ";
    util::append_json_string(text, path, true);
    text += ", \"direction\": \"";
    text += direction;
    text += '"';
    return text;
}

}  // namespace

FrameLogLines::FrameLogLines(const std::string& path) : in_(members(path, "in")), out_(members(path, "out")) {}

std::string FrameLogLines::start(FrameDirection direction, std::string_view type) const {
    std::string line = "{\"time\": " + util::format_double(RequestLog::now_seconds()) + ", ";
    line += direction == FrameDirection::out ? out_ : in_;
    line += ", \"type\": ";
    util::append_json_string(line, type, true);
    return line;
}

std::string FrameLogLines::line(FrameDirection direction, std::string_view type, const util::Json& rest) const {
    std::string line = start(direction, type);
    if (rest.is_object() && !rest.empty()) {
        std::string tail = util::json_line(rest);  // {...}\n
        line += ", ";
        // Skips the opening brace of tail: from {"size": 5} it appends "size": 5} and the newline,
        // so the brace in tail closes the whole line.
        line.append(tail, 1, std::string::npos);
        return line;
    }
    // With no members to add, the object is closed here.
    line += "}\n";
    return line;
}

std::string FrameLogLines::binary_line(FrameDirection direction, std::size_t size) const {
    std::string line = start(direction, "binary");
    line += ", \"size\": ";
    line += std::to_string(size);
    line += "}\n";
    return line;
}

}  // namespace ds::platform
