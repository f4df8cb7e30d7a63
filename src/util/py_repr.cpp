/*
 * Renders JSON values as Python's repr would, for use in messages. append_repr walks a value
 * recursively and appends to one shared string, and strings and object keys both go through
 * py_repr_string. That function picks the quote character, then decodes the text one code point at
 * a time and either copies or escapes it.
 */
#include "util/py_repr.h"

#include <cmath>
#include <cstdio>

#include "util/utf8.h"

namespace ds::util {
namespace {

// Rejects control characters, special spaces, invisible formatting marks, surrogates and the
// private use area by range. Any code point not listed counts as printable and is copied as it is.
bool is_printable(char32_t cp) {
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0xA0)) return false;
    if (cp == 0xAD || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200F)) return false;
    if ((cp >= 0x2028 && cp <= 0x202F) || (cp >= 0x205F && cp <= 0x2064)) return false;
    if (cp == 0x3000 || cp == 0xFEFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (cp >= 0xE000 && cp <= 0xF8FF) return false;
    if (cp == 0xFFFE || cp == 0xFFFF) return false;
    return true;
}

void append_escape(std::string& out, char32_t cp) {
    char buf[16];
    if (cp <= 0xFF) std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(cp));
    else if (cp <= 0xFFFF) std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
    else std::snprintf(buf, sizeof buf, "\\U%08x", static_cast<unsigned>(cp));
    out += buf;
}

void append_repr(std::string& out, const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: out += "None"; break;
        case Json::value_t::boolean: out += value.get<bool>() ? "True" : "False"; break;
        case Json::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); break;
        case Json::value_t::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); break;
        case Json::value_t::number_float: out += format_double(value.get<double>()); break;
        case Json::value_t::string: out += py_repr_string(value.get_ref<const std::string&>()); break;
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& item : value) {
                if (!first) out += ", ";
                first = false;
                append_repr(out, item);
            }
            out += ']';
            break;
        }
        case Json::value_t::object: {
            out += '{';
            bool first = true;
            // Members appear in the object's own iteration order.
            for (auto it = value.begin(); it != value.end(); ++it) {
                if (!first) out += ", ";
                first = false;
                out += py_repr_string(it.key());
                out += ": ";
                append_repr(out, it.value());
            }
            out += '}';
            break;
        }
        default: out += "None"; break;
    }
}

}  // namespace

std::string py_repr_string(std::string_view text) {
    bool has_single = text.find('\'') != std::string_view::npos;
    bool has_double = text.find('"') != std::string_view::npos;
    // Double quotes are used only when they avoid escaping: it's becomes "it's". Text holding both
    // kinds gets single quotes, with its single quotes escaped.
    char quote = (has_single && !has_double) ? '"' : '\'';
    std::string out(1, quote);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t start = pos;
        char32_t cp = decode_utf8(text, pos);
        if (cp == kInvalidCodePoint) {
            // Bytes that do not decode are shown by the raw value of the first one, such as \xff,
            // so malformed text still renders.
            append_escape(out, static_cast<unsigned char>(text[start]));
        } else if (cp == static_cast<char32_t>(quote) || cp == '\\') {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp == '\n') {
            out += "\\n";
        } else if (cp == '\r') {
            out += "\\r";
        } else if (cp == '\t') {
            out += "\\t";
        } else if (!is_printable(cp)) {
            append_escape(out, cp);
        } else {
            // Copies the original bytes of the character, which needs no encoding back to UTF-8.
            out.append(text.substr(start, pos - start));
        }
    }
    out += quote;
    return out;
}

std::string py_repr(const Json& value) {
    std::string out;
    append_repr(out, value);
    return out;
}

}  // namespace ds::util
