#include "util/text_wrap.h"

#include <algorithm>

#include "util/utf8.h"

namespace ds::util {
namespace {

using Chars = std::u32string;

bool is_ascii_space(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Any white space, Unicode included: a chunk of it is dropped at a line break.
bool is_space(char32_t c) {
    if (is_ascii_space(c) || (c >= 0x1C && c <= 0x1F) || c == 0x85 || c == 0xA0) return true;
    return c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

bool all_space(const Chars& chunk) { return std::all_of(chunk.begin(), chunk.end(), is_space); }

Chars decode(std::string_view text) {
    Chars out;
    for (size_t pos = 0; pos < text.size();) {
        char32_t cp = decode_utf8(text, pos);
        // Keep undecodable bytes countable; they are re-encoded as U+FFFD.
        out.push_back(cp == kInvalidCodePoint ? U'\uFFFD' : cp);
    }
    return out;
}

std::string encode(const Chars& chars) {
    std::string out;
    for (char32_t c : chars) append_utf8(out, c);
    return out;
}

// Tabs to blanks at stops of 8 (the column restarts after a line end), then every
// ASCII white space to a blank.
Chars munge_whitespace(const Chars& text) {
    Chars out;
    size_t column = 0;
    for (char32_t c : text) {
        if (c == '\t') {
            size_t n = 8 - column % 8;
            out.append(n, U' ');
            column += n;
            continue;
        }
        column = (c == '\n' || c == '\r') ? 0 : column + 1;
        out.push_back(is_ascii_space(c) ? U' ' : c);
    }
    return out;
}

// Alternating runs of blanks and of anything else.
std::vector<Chars> split_chunks(const Chars& text) {
    std::vector<Chars> chunks;
    for (char32_t c : text) {
        bool blank = c == U' ';
        if (chunks.empty() || (chunks.back().front() == U' ') != blank) chunks.emplace_back();
        chunks.back().push_back(c);
    }
    return chunks;
}

}  // namespace

std::vector<std::string> wrap_text(std::string_view text, size_t width) {
    std::vector<Chars> chunks = split_chunks(munge_whitespace(decode(text)));
    std::reverse(chunks.begin(), chunks.end());  // the next chunk is at the back
    std::vector<std::string> lines;
    while (!chunks.empty()) {
        std::vector<Chars> line;
        size_t length = 0;
        if (all_space(chunks.back()) && !lines.empty()) chunks.pop_back();
        while (!chunks.empty() && length + chunks.back().size() <= width) {
            length += chunks.back().size();
            line.push_back(std::move(chunks.back()));
            chunks.pop_back();
        }
        if (!chunks.empty() && chunks.back().size() > width) {
            // A word longer than a line: fill the line with its head.
            size_t room = width < 1 ? 1 : width - length;
            Chars& word = chunks.back();
            line.push_back(word.substr(0, room));
            word.erase(0, room);
        }
        if (!line.empty() && all_space(line.back())) line.pop_back();
        if (line.empty()) continue;
        Chars joined;
        for (const Chars& piece : line) joined += piece;
        lines.push_back(encode(joined));
    }
    return lines;
}

}  // namespace ds::util
