#pragma once
// The search service's condition matching: four match modes over dotted keys.
#include <memory>
#include <string>
#include <vector>

#include "util/json_writer.h"

namespace re2 {
class RE2;
}

namespace ds::platform {

// The terms of one condition map ({key: {value, match_mode}}), ready to test many records:
// regular expressions are compiled once. A key is a dotted path; a list on the way matches
// when any element does; a list of values matches when any value does. Modes: "EXACT",
// "FUZZY" (contains), "PREFIX", "MULTIPLE_REG" (a regular expression found anywhere in the
// value, RE2 syntax: linear time, no backreferences or lookaround).
class TermMatcher {
public:
    // Throws std::invalid_argument with the user message for an unknown mode or a bad pattern.
    explicit TermMatcher(const util::Json& terms);
    // True when `record` satisfies every term.
    bool matches(const util::Json& record) const;

private:
    struct Term {
        std::string key;
        std::string mode;
        std::vector<std::string> values;
        std::vector<std::shared_ptr<const re2::RE2>> patterns;  // MULTIPLE_REG: one per value
    };
    bool match_value(const Term& term, std::size_t index, const util::Json& stored) const;

    std::vector<Term> terms_;
};

// One-off form of TermMatcher(terms).matches(record).
bool match_terms(const util::Json& record, const util::Json& terms);

}  // namespace ds::platform
