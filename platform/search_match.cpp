/*
 * Tests JSON records against a set of search terms. The TermMatcher constructor checks the terms
 * and turns them into text values and compiled patterns, so bad input throws there and not in the
 * middle of a search. For a record, matches() has collect() gather the values at a term's path and
 * match_value() compare them as text. Every term must be met, and one matching pair of stored and
 * wanted value meets it.
 */
#include "search_match.h"

#include <re2/re2.h>

#include <stdexcept>

namespace ds::platform {
namespace {

// Both sides of a comparison pass through here, so a stored 3 equals a wanted "3". Strings are
// taken out directly because dump() would put quotes around them.
std::string as_text(const util::Json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    if (v.is_number_float()) return util::format_double(v.get<double>());
    return v.dump();
}

// Every value found at the dotted path, lists flattened.
void collect(const util::Json& node, const std::string& path, std::size_t from, std::vector<util::Json>& out) {
    // Lists use up no path segment: for "a.b", {"a":[{"b":1},{"b":[2,3]}]} yields 1, 2 and 3,
    // while an empty list yields nothing.
    if (node.is_array()) {
        for (const auto& item : node) collect(item, path, from, out);
        return;
    }
    if (from >= path.size()) {
        out.push_back(node);
        return;
    }
    if (!node.is_object()) return;
    auto dot = path.find('.', from);
    std::string key = path.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
    auto it = node.find(key);
    // The single segment wins: for "a.b", the flat key "a.b" is tried only when there is no "a" at
    // this level.
    if (it == node.end()) {
        // A key may itself hold dots ("transcription.text" stored flat).
        auto whole = node.find(path.substr(from));
        if (whole != node.end()) collect(*whole, path, path.size(), out);
        return;
    }
    collect(*it, path, dot == std::string::npos ? path.size() : dot + 1, out);
}

// Constructs a backtracking engine has and RE2 refuses by design.
bool uses_backtracking_syntax(const std::string& pattern) {
    // Consulted only after RE2 has refused a pattern, so a false hit changes the message and never
    // the outcome.
    for (const char* look : {"(?=", "(?!", "(?<=", "(?<!"})
        if (pattern.find(look) != std::string::npos) return true;
    for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] != '\\') continue;
        char next = pattern[i + 1];
        if ((next >= '1' && next <= '9') || next == 'k') return true;
        ++i;  // an escaped backslash does not escape what follows it
    }
    return false;
}

std::shared_ptr<const re2::RE2> compile(const std::string& pattern) {
    RE2::Options options;  // UTF-8: "." is one character, as the user reads the text
    options.set_log_errors(false);
    auto re = std::make_shared<const re2::RE2>(pattern, options);
    if (re->ok()) return re;
    if (uses_backtracking_syntax(pattern))
        throw std::invalid_argument("正则表达式不支持反向引用和环视断言(如\\1、(?=、(?!、(?<=、(?<!):" + pattern);
    throw std::invalid_argument("正则表达式错误:" + pattern + " (" + re->error() + ")");
}

}  // namespace

TermMatcher::TermMatcher(const util::Json& terms) {
    // Without an object there are no terms, and matches() then accepts every record.
    if (!terms.is_object()) return;
    for (auto it = terms.begin(); it != terms.end(); ++it) {
        const auto& term = it.value();
        if (!term.is_object()) throw std::invalid_argument("条件格式错误:" + it.key());
        Term t;
        t.key = it.key();
        t.mode = term.value("match_mode", std::string("EXACT"));
        if (t.mode != "EXACT" && t.mode != "FUZZY" && t.mode != "PREFIX" && t.mode != "MULTIPLE_REG")
            throw std::invalid_argument("未知的匹配模式:" + t.mode);
        util::Json wanted = term.contains("value") ? term["value"] : util::Json("");
        // An empty list leaves the term with no values, so no record can meet it.
        if (wanted.is_array()) {
            for (const auto& w : wanted) t.values.push_back(as_text(w));
        } else {
            t.values.push_back(as_text(wanted));
        }
        // patterns[i] belongs to values[i]; match_value() uses one index for both.
        if (t.mode == "MULTIPLE_REG")
            for (const auto& v : t.values) t.patterns.push_back(compile(v));
        terms_.push_back(std::move(t));
    }
}

bool TermMatcher::match_value(const Term& term, std::size_t index, const util::Json& stored) const {
    if (stored.is_null() || stored.is_object()) return false;
    const std::string text = as_text(stored);
    const std::string& wanted = term.values[index];
    if (term.mode == "EXACT") return text == wanted;
    if (term.mode == "FUZZY") return text.find(wanted) != std::string::npos;
    // compare() clamps to the text's length, so a text shorter than the prefix is simply unequal.
    if (term.mode == "PREFIX") return text.compare(0, wanted.size(), wanted) == 0;
    // Only MULTIPLE_REG is left here, since the constructor refuses unknown modes.
    return RE2::PartialMatch(text, *term.patterns[index]);
}

bool TermMatcher::matches(const util::Json& record) const {
    for (const auto& term : terms_) {
        std::vector<util::Json> found;
        collect(record, term.key, 0, found);
        bool hit = false;
        for (const auto& value : found) {
            for (std::size_t i = 0; i < term.values.size() && !hit; ++i) hit = match_value(term, i, value);
            if (hit) break;
        }
        if (!hit) return false;
    }
    return true;
}

bool match_terms(const util::Json& record, const util::Json& terms) { return TermMatcher(terms).matches(record); }

}  // namespace ds::platform
