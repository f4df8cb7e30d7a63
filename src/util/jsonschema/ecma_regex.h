#pragma once
// An ECMAScript regular expression over code points (the pattern and the subject are
// UTF-8; matching works on their UTF-32 form, so "." is one character, not one byte).
// A search takes time linear in the subject; back-references are not supported.
#include <regex>
#include <string>
#include <string_view>

namespace ds::util::jsonschema {

class EcmaRegex {
public:
    // Throws std::regex_error for a pattern std::regex cannot compile, error_complexity
    // for one with a back-reference.
    explicit EcmaRegex(std::string_view pattern);
    // Unanchored search, as JSON Schema's "pattern" asks.
    bool search(std::string_view subject) const;

private:
    std::wregex regex_;
};

}  // namespace ds::util::jsonschema
