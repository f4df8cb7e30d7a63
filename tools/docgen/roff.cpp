#include "roff.h"

namespace ds::docgen {

std::string roff_text(const std::string& text) {
    std::string out;
    bool line_start = true;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (line_start && (c == '.' || c == '\'')) out += "\\&";
        switch (c) {
            case '\\': out += "\\e"; break;
            case '-': out += "\\-"; break;
            case ',': out += ",\\:"; break;  // "{a,b,c}" lists may break after a comma
            default: out += c;
        }
        line_start = c == '\n';
        // Chinese text has no spaces: a break point after each wide character (a lead byte of
        // three or four) lets groff fill it instead of overrunning the line.
        const auto lead = static_cast<unsigned char>(c);
        const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 0;
        if (length != 0 && i + length <= text.size()) {
            out.append(text, i + 1, length - 1);
            out += "\\:";
            i += length - 1;
        }
    }
    return out;
}

std::string roff_bold(const std::string& word) { return "\\fB" + roff_text(word) + "\\fR"; }

std::string roff_italic(const std::string& word) { return "\\fI" + roff_text(word) + "\\fR"; }

}  // namespace ds::docgen
