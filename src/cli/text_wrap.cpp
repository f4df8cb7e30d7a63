#include "cli/text_wrap.h"

#include "util/utf8.h"

namespace ds::cli {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Words and single separating spaces, in order, from text with collapsed white space.
std::vector<std::string> chunks_of(const std::string& text) {
    std::vector<std::string> chunks;
    std::string word;
    for (char c : text) {
        if (is_space(c)) {
            if (!word.empty()) chunks.push_back(word);
            word.clear();
            if (!chunks.empty() && chunks.back() != " ") chunks.push_back(" ");
        } else {
            word += c;
        }
    }
    if (!word.empty()) chunks.push_back(word);
    if (!chunks.empty() && chunks.back() == " ") chunks.pop_back();
    return chunks;
}

std::string utf8_suffix(const std::string& text, size_t skip) {
    return text.substr(util::utf8_prefix(text, skip).size());
}

}  // namespace

std::vector<std::string> wrap_text(const std::string& text, size_t width) {
    if (width < 1) width = 1;
    std::vector<std::string> chunks = chunks_of(text);
    std::vector<std::string> lines;
    size_t next = 0;
    while (next < chunks.size()) {
        if (chunks[next] == " " && !lines.empty()) ++next;  // no leading space on later lines
        std::string line;
        size_t length = 0;
        while (next < chunks.size()) {
            size_t l = util::utf8_length(chunks[next]);
            if (length + l > width) break;
            line += chunks[next++];
            length += l;
        }
        if (next < chunks.size() && util::utf8_length(chunks[next]) > width) {
            size_t room = width - length;
            if (room > 0) {
                line += util::utf8_prefix(chunks[next], room);
                chunks[next] = utf8_suffix(chunks[next], room);
            }
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace ds::cli
