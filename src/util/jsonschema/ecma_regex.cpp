#include "util/jsonschema/ecma_regex.h"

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

}  // namespace

EcmaRegex::EcmaRegex(std::string_view pattern) {
    std::wstring wide;
    to_wide(pattern, wide);
    regex_.assign(wide, std::regex_constants::ECMAScript);
}

bool EcmaRegex::search(std::string_view subject) const {
    thread_local std::wstring wide;  // reused: no allocation per subject once grown
    to_wide(subject, wide);
    return std::regex_search(wide, regex_);
}

}  // namespace ds::util::jsonschema
