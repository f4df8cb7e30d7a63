/*
 * Squeezes white space before handing text to the wrapper in util, and separately cuts text at
 * newlines with its other characters left alone.
 */
#include "cli/text_wrap.h"

#include "util/text_wrap.h"

namespace ds::cli {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Runs of white space as one blank, none at the ends.
std::string collapse_whitespace(const std::string& text) {
    std::string out;
    bool pending = false;
    for (char c : text) {
        if (is_space(c)) {
            // A blank is only owed here and added before the next visible character, so runs at
            // either end vanish: " a \n b " gives "a b".
            pending = !out.empty();
            continue;
        }
        if (pending) out += ' ';
        pending = false;
        out += c;
    }
    return out;
}

}  // namespace

std::vector<std::string> wrap_text(const std::string& text, size_t width) {
    return util::wrap_text(collapse_whitespace(text), width < 1 ? 1 : width);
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
        // For "a\n" start becomes 2, the text size, so no empty last line is added; "a\n\nb" keeps
        // its empty middle line.
        start = end + 1;
    }
    return lines;
}

}  // namespace ds::cli
