/*
 * Compares JSON and message text with exact expected strings. Numbers go straight to
 * format_double, while the JSON cases are first parsed from literals and then written by json_line
 * or dump_json, so a mismatch can come from either half. The expected strings pin spacing, escapes
 * and key order.
 */
#include "util/json_writer.h"

#include <gtest/gtest.h>

#include "util/py_repr.h"

namespace ds::util {
namespace {

TEST(JsonWriter, FloatsTakeTheReferenceForm) {
    // Plain form covers 0.0001 up to just below 1e16: 9874643130157784.0 stays plain, while 1e16
    // and 1e-05 take a signed exponent of at least two digits.
    const std::pair<double, const char*> cases[] = {
        {2500.0, "2500.0"},
        {1e-05, "1e-05"},
        {0.0001, "0.0001"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {9874643130157784.0, "9874643130157784.0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-0.0, "-0.0"},
        {1.2345678901234568e+17, "1.2345678901234568e+17"},
        {123.456, "123.456"},
        {1e-4, "0.0001"},
        {5e-324, "5e-324"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(format_double(value), text) << text;
}

TEST(JsonWriter, CompactLineEscapesNonAscii) {
    // é fits one escape; 😀 lies above U+FFFF and needs a surrogate pair.
    Json v = Json::parse(R"({"a": "é😀", "b": [1, 2.0, true, null], "c": {}, "d": [], "e": "\u0001\n\"\\"})");
    EXPECT_EQ(json_line(v),
              "{\"a\": \"\\u00e9\\ud83d\\ude00\", \"b\": [1, 2.0, true, null], \"c\": {}, \"d\": [], "
              "\"e\": \"\\u0001\\n\\\"\\\\\"}\n");
}

TEST(JsonWriter, BigIntegersStayIntegers) {
    // 12345678901234567 exceeds 2^53, so a detour through double would change its last digit.
    Json v = Json::parse("[18446744073709551615, -9223372036854775808, 12345678901234567]");
    EXPECT_EQ(dump_json(v), "[18446744073709551615, -9223372036854775808, 12345678901234567]");
}

TEST(JsonWriter, IndentSortedAndNonAsciiAsIs) {
    Json v = Json::parse(R"({"z": 1, "a": {"中": [1, {}]}, "m": []})");
    EXPECT_EQ(dump_json(v, {.ensure_ascii = false, .indent = 2, .sort_keys = true}),
              "{\n  \"a\": {\n    \"中\": [\n      1,\n      {}\n    ]\n  },\n  \"m\": [],\n  \"z\": 1\n}");
}

TEST(PyRepr, ValuesAsMessagesShowThem) {
    EXPECT_EQ(py_repr(Json("sample_id")), "'sample_id'");
    EXPECT_EQ(py_repr(Json("it's")), "\"it's\"");
    // With both quote kinds present, single quotes enclose the text and the apostrophe is escaped.
    EXPECT_EQ(py_repr(Json("a'b\"c")), "'a\\'b\"c'");
    EXPECT_EQ(py_repr(Json("中文\n\x01")), "'中文\\n\\x01'");
    EXPECT_EQ(py_repr(Json::parse(R"(["a", 1, 1.0, true, null, {"k": false}])")),
              "['a', 1, 1.0, True, None, {'k': False}]");
}

}  // namespace
}  // namespace ds::util
