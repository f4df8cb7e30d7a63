#pragma once
// JSON text in the exact layout of the system's files and request bodies:
// ", " and ": " separators, \u escapes in lower-case hex, shortest round-trip
// floats that always carry ".0" or an exponent.
#include <string>

#include <nlohmann/json.hpp>

namespace ds::util {

using Json = nlohmann::ordered_json;

struct JsonStyle {
    bool ensure_ascii = true;  // escape every non-ASCII character as \uXXXX
    int indent = -1;           // < 0: one line; >= 0: newline plus this many spaces per level
    bool sort_keys = false;
};

// One JSON value as text, without a trailing newline.
std::string dump_json(const Json& value, const JsonStyle& style = {});

// One line of a JSON-lines file: compact, ASCII-escaped, ended by "\n".
std::string json_line(const Json& value);

// Shortest round-trip text of a double, as the reference writes it (2500.0, 1e-05, 1.5e+16).
std::string format_double(double value);

// Appends the JSON text of a string (with quotes) to out.
void append_json_string(std::string& out, std::string_view text, bool ensure_ascii);

}  // namespace ds::util
