/*
 * Converts between UTF-8 bytes and code points, and measures or cuts text on that basis. Counting
 * and cutting by characters step through the text with decode_utf8, so they agree on what one
 * character is, malformed bytes included. Cutting by bytes only looks for a character boundary
 * near the limit and decodes nothing.
 */
#include "util/utf8.h"

namespace ds::util {

char32_t decode_utf8(std::string_view text, size_t& pos) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char c = byte(pos);
    if (c < 0x80) {
        ++pos;
        return c;
    }
    int extra;
    char32_t cp;
    // The smallest value that needs this many bytes; a smaller result means an overlong form, such
    // as C0 80 for zero.
    char32_t min;
    if ((c & 0xE0) == 0xC0) {
        extra = 1, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3, cp = c & 0x07, min = 0x10000;
    } else {
        ++pos;
        return kInvalidCodePoint;
    }
    // The last continuation byte sits at pos + extra and must be inside the text: a three-byte
    // lead with two bytes left gives 0 + 2 >= 2 and is refused.
    if (pos + static_cast<size_t>(extra) >= text.size()) {
        ++pos;
        return kInvalidCodePoint;
    }
    for (int k = 1; k <= extra; ++k) {
        unsigned char d = byte(pos + static_cast<size_t>(k));
        if ((d & 0xC0) != 0x80) {
            // Only the lead byte is skipped, so the byte that broke the sequence is decoded
            // afresh: C3 41 gives one invalid mark and then 'A'.
            ++pos;
            return kInvalidCodePoint;
        }
        cp = (cp << 6) | (d & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return kInvalidCodePoint;
    }
    pos += static_cast<size_t>(extra) + 1;
    return cp;
}

// Chooses the length from the value alone, without a range check, so kInvalidCodePoint has to be
// replaced before the call. U+00E9 becomes C3 A9: 0xC0 | 3, then 0x80 | 0x29.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

size_t utf8_length(std::string_view text) {
    size_t n = 0;
    for (size_t pos = 0; pos < text.size(); ++n) decode_utf8(text, pos);
    return n;
}

std::string utf8_prefix(std::string_view text, size_t count) {
    size_t pos = 0;
    for (size_t n = 0; n < count && pos < text.size(); ++n) decode_utf8(text, pos);
    return std::string(text.substr(0, pos));
}

std::string_view utf8_prefix_bytes(std::string_view text, size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    // text[cut] is the first byte left out; while it is a continuation byte the cut would split a
    // character, so it moves back. For 61 C3 A9 and a limit of 2 it moves from 2 to 1 and keeps
    // only 61.
    size_t cut = max_bytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

}  // namespace ds::util
