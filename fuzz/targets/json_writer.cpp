// The JSON writer: whatever it writes reads back as the value it was given, in every
// style, and its one-line forms stay on one line. The reader in linear time reads any text as
// the library's reader does.
#include "util/json_writer.h"
#include "fuzz/support/fuzz_input.h"
#include "util/json_parse.h"
#include "util/utf8.h"

namespace ds::fuzz {
namespace {

bool is_valid_utf8(std::string_view text) {
    for (size_t pos = 0; pos < text.size();) {
        if (util::decode_utf8(text, pos) == util::kInvalidCodePoint) return false;
    }
    return true;
}

bool has_non_finite(const util::Json& value) {
    if (value.is_number_float()) return !std::isfinite(value.get<double>());
    if (value.is_structured()) {
        for (const auto& item : value) {
            if (has_non_finite(item)) return true;
        }
    }
    return false;
}

util::Json read_back(const std::string& text, const char* style) {
    util::Json value = util::Json::parse(text, nullptr, false);
    expect(!value.is_discarded(), std::string("unreadable output in style ") + style + ": " + text);
    return value;
}

void round_trip(const util::Json& value) {
    const std::string line = util::json_line(value);
    expect(!line.empty() && line.back() == '\n', "json_line without its line end");
    expect(line.find_first_of("\r\n") == line.size() - 1, "json_line spans several lines");
    for (char c : line) expect(static_cast<unsigned char>(c) < 0x80, "non-ASCII byte in escaped output");
    expect(read_back(line, "line") == value, "line form reads back differently");

    const std::string raw = util::dump_json(value, {.ensure_ascii = false});
    expect(raw.find_first_of("\r\n") == std::string::npos, "compact form spans several lines");
    expect(read_back(raw, "unescaped") == value, "unescaped form reads back differently");

    const std::string indented = util::dump_json(value, {.indent = 2});
    expect(read_back(indented, "indented") == value, "indented form reads back differently");

    // Sorted keys change the order only: compare as unordered objects.
    const std::string sorted = util::dump_json(value, {.indent = 0, .sort_keys = true});
    expect(nlohmann::json(read_back(sorted, "sorted")) == nlohmann::json(value), "sorted form differs");
}

}  // namespace

int fuzz_json_writer(const uint8_t* data, size_t size) {
    const std::string_view text = as_text(data, size);

    // Any byte string as a string value: malformed UTF-8 is replaced, never passed on.
    for (bool ascii : {true, false}) {
        util::Json back = read_back(util::dump_json(util::Json(std::string(text)), {.ensure_ascii = ascii}), "bytes");
        expect(back.is_string(), "a string came back as another type");
        if (is_valid_utf8(text)) expect(back.get<std::string>() == text, "a valid string came back changed");
    }

    util::Json value = util::Json::parse(text, nullptr, false);
    util::Json ours = util::parse_json_or_discarded(text);
    expect(ours.is_discarded() == value.is_discarded(), "the readers disagree on whether the text is JSON");
    expect(value.is_discarded() || ours.dump() == value.dump(), "the readers read different values");
    // Infinity is written as the reference writes it, which this reader does not read.
    if (value.is_discarded() || has_non_finite(value)) return 0;
    round_trip(value);
    return 0;
}

}  // namespace ds::fuzz
