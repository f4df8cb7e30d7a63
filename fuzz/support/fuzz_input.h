#pragma once
// Helpers shared by the fuzz targets: the raw input as text, split into parts, and the
// check that fails a run when a target's own promise is broken.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ds::fuzz {

// A broken promise of the code under test (a round trip that differs, two readers that
// disagree). Never caught by a target, so libFuzzer and the replay test both report it.
class InvariantBroken : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

inline void expect(bool holds, const std::string& what) {
    if (!holds) throw InvariantBroken(what);
}

inline std::string_view as_text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The text before the first `separator` and the text after it (all of it and nothing
// when the separator is missing).
inline std::pair<std::string_view, std::string_view> split_once(std::string_view text, char separator) {
    size_t at = text.find(separator);
    if (at == std::string_view::npos) return {text, {}};
    return {text.substr(0, at), text.substr(at + 1)};
}

// Every piece between separators, empty ones included.
inline std::vector<std::string> split_all(std::string_view text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        parts.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

// A connection's messages, one a line: "b:" and the bytes for a binary message, else the line
// is a text message. A final line break ends the last message.
struct Message {
    bool binary = false;
    std::string payload;
};

inline std::vector<Message> split_messages(std::string_view text) {
    std::vector<Message> messages;
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    if (text.empty()) return messages;
    for (auto& line : split_all(text, '\n')) {
        if (line.rfind("b:", 0) == 0) messages.push_back(Message{true, line.substr(2)});
        else messages.push_back(Message{false, std::move(line)});
    }
    return messages;
}

}  // namespace ds::fuzz
