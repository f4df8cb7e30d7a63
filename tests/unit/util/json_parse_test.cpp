#include "util/json_parse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ds::util {
namespace {

// Objects with `n` keys k0..k{n-1}, then `repeats` of them again with new values: below and
// above the size at which keys are indexed.
std::string object_with_repeats(int n, int repeats) {
    std::string text = "{";
    for (int i = 0; i < n; ++i) text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
    for (int i = 0; i < repeats; ++i)
        text += "\"k" + std::to_string(i * 7 % n) + "\": [\"again\", " + std::to_string(i) + "], ";
    text += "\"last\": {\"a\": 1, \"a\": {\"b\": null}}}";
    return text;
}

// Same value, key order and repeated-key outcome as Json::parse, and the same errors.
TEST(JsonParse, AgreesWithTheLibraryParser) {
    const std::vector<std::string> inputs{
        "null",
        "true",
        "-12",
        "18446744073709551615",
        "1.5e3",
        "\"\\u00e9t\\u00e9\"",
        "[]",
        "{}",
        R"({"b": 1, "a": [1, {"c": 2, "b": 3}], "b": 4})",
        R"([{"x": [[]]}, {"x": {}}, "y"])",
        object_with_repeats(5, 3),
        object_with_repeats(15, 2),
        object_with_repeats(16, 1),
        object_with_repeats(300, 40),
        // errors: bad token, trailing text, unterminated, control character in a string, empty
        "{\"a\": tru}",
        "{\"a\": 1} x",
        "[1, 2",
        "\"a\tb\"",
        "",
        "{\"a\" 1}",
    };
    for (const auto& text : inputs) {
        std::string expected_error, error;
        Json expected, got;
        try {
            expected = Json::parse(text);
        } catch (const Json::exception& e) {
            expected_error = e.what();
        }
        try {
            got = parse_json(text);
        } catch (const Json::parse_error& e) {
            error = e.what();
        }
        EXPECT_EQ(error, expected_error) << text;
        EXPECT_EQ(got.dump(), expected.dump()) << text;
        Json lenient = parse_json_or_discarded(text);
        EXPECT_EQ(lenient.is_discarded(), !expected_error.empty()) << text;
        if (!lenient.is_discarded()) {
            EXPECT_EQ(lenient.dump(), expected.dump()) << text;
        }
    }
}

}  // namespace
}  // namespace ds::util
