/*
 * Turns a Json value into text by recursion: write_value picks a form by type and hands arrays and
 * objects to functions that call it again one level deeper. All of them append to one string
 * passed down by reference, along with the style. Strings and finite floating-point numbers go
 * through public functions that callers can also use alone. A negative indent keeps the value on
 * one line; zero or more puts each member on a line of its own.
 */
#include "util/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "util/utf8.h"

namespace ds::util {
namespace {

// The mask keeps the escape at four digits, so its six characters and the terminator fit buf.
void append_hex4(std::string& out, unsigned value) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", value & 0xFFFFu);
    out += buf;
}

void write_value(std::string& out, const Json& value, const JsonStyle& style, int depth);

void newline_indent(std::string& out, const JsonStyle& style, int depth) {
    out += '\n';
    out.append(static_cast<size_t>(style.indent) * static_cast<size_t>(depth), ' ');
}

void write_object(std::string& out, const Json& value, const JsonStyle& style, int depth) {
    // Without this case an indented empty object would get a line break between its braces.
    if (value.empty()) {
        out += "{}";
        return;
    }
    // Pointers are collected and sorted, so no key or member is copied.
    std::vector<std::pair<const std::string*, const Json*>> items;
    items.reserve(value.size());
    for (auto it = value.begin(); it != value.end(); ++it) items.emplace_back(&it.key(), &it.value());
    if (style.sort_keys) {
        // Keys compare by their bytes, which for UTF-8 is code point order.
        std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
    }
    out += '{';
    bool first = true;
    for (const auto& [key, member] : items) {
        // When a line break follows, the comma goes without a blank, so no line ends in white
        // space.
        if (!first) out += style.indent >= 0 ? "," : ", ";
        first = false;
        if (style.indent >= 0) newline_indent(out, style, depth + 1);
        append_json_string(out, *key, style.ensure_ascii);
        out += ": ";
        write_value(out, *member, style, depth + 1);
    }
    if (style.indent >= 0) newline_indent(out, style, depth);
    out += '}';
}

void write_array(std::string& out, const Json& value, const JsonStyle& style, int depth) {
    if (value.empty()) {
        out += "[]";
        return;
    }
    out += '[';
    bool first = true;
    for (const auto& item : value) {
        if (!first) out += style.indent >= 0 ? "," : ", ";
        first = false;
        if (style.indent >= 0) newline_indent(out, style, depth + 1);
        write_value(out, item, style, depth + 1);
    }
    if (style.indent >= 0) newline_indent(out, style, depth);
    out += ']';
}

void write_value(std::string& out, const Json& value, const JsonStyle& style, int depth) {
    switch (value.type()) {
        case Json::value_t::null: out += "null"; break;
        case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; break;
        case Json::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); break;
        // Kept apart from the signed case because values above the int64 maximum fit only an
        // unsigned type.
        case Json::value_t::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); break;
        case Json::value_t::number_float: {
            double d = value.get<double>();
            // Caught here because format_double would spell these nan and inf.
            if (std::isnan(d)) out += "NaN";
            else if (std::isinf(d)) out += d > 0 ? "Infinity" : "-Infinity";
            else out += format_double(d);
            break;
        }
        case Json::value_t::string:
            append_json_string(out, value.get_ref<const std::string&>(), style.ensure_ascii);
            break;
        case Json::value_t::array: write_array(out, value, style, depth); break;
        case Json::value_t::object: write_object(out, value, style, depth); break;
        case Json::value_t::binary:
        case Json::value_t::discarded: out += "null"; break;
    }
}

}  // namespace

void append_json_string(std::string& out, std::string_view text, bool ensure_ascii) {
    out += '"';
    size_t i = 0;
    while (i < text.size()) {
        // A run of characters written as they are goes in one piece.
        size_t run = i;
        while (run < text.size()) {
            unsigned char r = static_cast<unsigned char>(text[run]);
            // Stops at whatever needs an escape or decoding; the code after the run handles that
            // one character and the loop starts over.
            if (r < 0x20 || r >= 0x80 || r == '"' || r == '\\') break;
            ++run;
        }
        if (run > i) {
            out.append(text.data() + i, run - i);
            i = run;
            continue;
        }
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                default: append_hex4(out, c);  // a control character; others went out in runs
            }
            ++i;
            continue;
        }
        size_t start = i;
        // decode_utf8 moves i past the sequence, so start to i spans its original bytes.
        char32_t cp = decode_utf8(text, i);
        if (!ensure_ascii && cp != kInvalidCodePoint) {
            out.append(text.substr(start, i - start));
        } else if (cp == kInvalidCodePoint) {
            // Bytes that do not decode become the escape of the replacement character, even when
            // ensure_ascii is off.
            append_hex4(out, 0xFFFD);
        } else if (cp >= 0x10000) {
            // Code points above U+FFFF need a surrogate pair: U+1F600 leaves 0xF600, whose upper
            // bits give d83d and whose lower ten give de00.
            char32_t v = cp - 0x10000;
            append_hex4(out, 0xD800 + static_cast<unsigned>(v >> 10));
            append_hex4(out, 0xDC00 + static_cast<unsigned>(v & 0x3FF));
        } else {
            append_hex4(out, static_cast<unsigned>(cp));
        }
    }
    out += '"';
}

std::string format_double(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buf[64];
    // Without a precision, to_chars gives the fewest digits that read back as the same double; the
    // rest only places the point among them.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    // sci looks like "-d.ddde+XX"
    std::string out;
    size_t pos = 0;
    if (sci[0] == '-') {
        out += '-';
        pos = 1;
    }
    size_t e_pos = sci.find('e');
    std::string digits;
    for (size_t k = pos; k < e_pos; ++k)
        if (sci[k] != '.') digits += sci[k];
    int exponent = std::stoi(sci.substr(e_pos + 1));
    // decpt counts the digits before the point: 1234.5 has digits 12345 and exponent 3, so decpt
    // is 4.
    int decpt = exponent + 1;
    int ndigits = static_cast<int>(digits.size());
    // Magnitudes below 0.0001 or from 1e16 up take an exponent: 0.0001 has decpt -3 and stays
    // fixed, 0.00001 has -4 and becomes 1e-05.
    if (decpt <= -4 || decpt > 16) {
        out += digits[0];
        if (ndigits > 1) {
            out += '.';
            out.append(digits, 1, std::string::npos);
        }
        char ebuf[16];
        std::snprintf(ebuf, sizeof ebuf, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += ebuf;
    } else if (decpt <= 0) {
        out += "0.";
        // 0.00012 has digits 12 and decpt -3, so three zeros follow the point.
        out.append(static_cast<size_t>(-decpt), '0');
        out += digits;
    } else if (decpt >= ndigits) {
        out += digits;
        out.append(static_cast<size_t>(decpt - ndigits), '0');
        // The ".0" keeps a whole number recognisable as floating point: 1500 has digits 15 and
        // decpt 4, giving 1500.0. Zero comes out as 0.0 this way too.
        out += ".0";
    } else {
        out.append(digits, 0, static_cast<size_t>(decpt));
        out += '.';
        out.append(digits, static_cast<size_t>(decpt), std::string::npos);
    }
    return out;
}

std::string dump_json(const Json& value, const JsonStyle& style) {
    std::string out;
    write_value(out, value, style, 0);
    return out;
}

std::string json_line(const Json& value) {
    // This is a single line as long as the default style has a negative indent; line ends inside
    // strings are escaped.
    std::string out = dump_json(value);
    out += '\n';
    return out;
}

}  // namespace ds::util
