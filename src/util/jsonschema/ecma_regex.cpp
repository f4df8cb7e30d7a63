#include "util/jsonschema/ecma_regex.h"

#include <cwchar>
#include <cwctype>

#include "util/utf8.h"

namespace ds::util::jsonschema {
namespace {

static_assert(sizeof(wchar_t) == 4, "code points must fit one wchar_t");

void to_wide(std::string_view text, std::wstring& out) {
    out.clear();
    size_t pos = 0;
    while (pos < text.size()) {
        size_t start = pos;
        char32_t cp = decode_utf8(text, pos);
        out.push_back(static_cast<wchar_t>(cp == kInvalidCodePoint ? static_cast<unsigned char>(text[start]) : cp));
    }
}

// ECMAScript white space and line terminators; std::regex's \s knows only the ASCII ones.
constexpr const wchar_t* kSpaces =
    L"\\t\\n\\v\\f\\r \\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000\\ufeff";

// Rewrites the escapes std::regex reads differently from ECMAScript: \s and \S (Unicode
// white space) and \cX (control character X % 32).
std::wstring to_std_regex(const std::wstring& pattern) {
    std::wstring out;
    bool in_class = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        wchar_t c = pattern[i];
        if (c == L'\\' && i + 1 < pattern.size()) {
            wchar_t next = pattern[i + 1];
            if (next == L's') {
                out += in_class ? std::wstring(kSpaces) : L"[" + std::wstring(kSpaces) + L"]";
            } else if (next == L'S' && !in_class) {
                out += L"[^" + std::wstring(kSpaces) + L"]";
            } else if (next == L'c' && i + 2 < pattern.size() && std::iswalpha(pattern[i + 2]) &&
                       pattern[i + 2] < 128) {
                wchar_t hex[8];
                std::swprintf(hex, 8, L"\\x%02x", static_cast<unsigned>(pattern[i + 2]) % 32);
                out += hex;
                ++i;
            } else {
                out += c;
                out += next;
            }
            ++i;
            continue;
        }
        if (c == L'[' && !in_class) in_class = true;
        else if (c == L']' && in_class) in_class = false;
        out += c;
    }
    return out;
}

}  // namespace

// Patterns and subjects come from outside: a backtracking matcher takes exponential time
// on patterns like "(a+)+$", and recursion as deep as the subject is long. The automaton
// mode (a libstdc++ extension) keeps a search linear in the subject; it has no
// back-references, which are refused.
constexpr auto kSyntax = std::regex_constants::ECMAScript | std::regex_constants::__polynomial;

EcmaRegex::EcmaRegex(std::string_view pattern) {
    std::wstring wide;
    to_wide(pattern, wide);
    std::wstring translated = to_std_regex(wide);
    const std::wregex alone(translated, kSyntax);  // valid on its own, not just inside the group below
    // One anchored pass with any prefix finds a match anywhere, instead of one pass per start.
    regex_.assign(L"[\\s\\S]*?(?:" + translated + L")", kSyntax);
}

bool EcmaRegex::search(std::string_view subject) const {
    thread_local std::wstring wide;  // reused: no allocation per subject once grown
    to_wide(subject, wide);
    return std::regex_search(wide, regex_, std::regex_constants::match_continuous);
}

}  // namespace ds::util::jsonschema
