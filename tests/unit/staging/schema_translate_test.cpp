/*
 * Table-driven checks of three functions that turn JSON-schema violations into text for the user.
 * tans_field renders a violation's path, violation_field chooses between that path and the names
 * quoted in the message, and translate_error_msg rewrites the message with help from the schema
 * node. Messages outside its rules come back unchanged.
 */
#include "staging/schema_translate.h"

#include <gtest/gtest.h>

namespace ds::staging {
namespace {

using util::Json;
using util::jsonschema::PathStep;

TEST(SchemaTranslate, FieldIsTheLastNameWithTheIndicesBehindIt) {
    // A true step is an index, a false one a name. Names before the last are dropped, so
    // transcription, text, index 0 gives "text[0]".
    const std::pair<std::vector<PathStep>, const char*> cases[] = {
        {{{false, "transcription", 0}, {false, "text", 0}, {true, "", 0}}, "text[0]"},
        {{{false, "transcription", 0}, {false, "language", 0}}, "language"},
        {{{false, "annotation", 0}, {true, "", 2}, {true, "", 1}}, "annotation[2][1]"},
        {{{true, "", 3}}, "[3]"},
        {{{false, ".a.", 0}}, "a"},
        {{}, ""},
    };
    for (const auto& [location, expected] : cases) EXPECT_EQ(tans_field(location), expected);
}

TEST(SchemaTranslate, RootViolationsTakeTheirFieldFromTheQuotedPieces) {
    util::jsonschema::Violation v;
    v.message = "Additional properties are not allowed ('x', 'y' were unexpected)";
    EXPECT_EQ(violation_field(v), "x,y");
    v.message = "'sample_id' is a required property";
    EXPECT_EQ(violation_field(v), "sample_id");
    // Once a location is set it wins, although the message still quotes 'sample_id'.
    v.location = {{false, "attribute", 0}};
    EXPECT_EQ(violation_field(v), "attribute");
}

TEST(SchemaTranslate, RulesInOrder) {
    auto fixed_type = [] { return std::string("normal"); };
    // A missing member gets the types or enum range of its own property appended; "z" has no
    // property here and gets neither.
    const Json node = Json::parse(R"({"properties": {"a": {"type": ["string", "null"]}, "e": {"enum": ["中", 1]}}})");
    const struct {
        const char* message;
        // The limit for "is too long", whose message doesn't state it.
        Json keyword_value;
        const char* field;
        const char* expected;
    } cases[] = {
        {"'a' is a required property", Json(), "a", "'a'为必填. 类型:[\"string\", \"null\"], "},
        {"'e' is a required property", Json(), "e", "'e'为必填. 枚举范围：[\"中\", 1]"},
        {"'z' is a required property", Json(), "z", "'z'为必填. "},
        {"'q' is not one of ['a', 'b']", Json(), "kind", "'q'为无效枚举值。枚举范围: ['a', 'b']"},
        {"5 is not of type 'string'", Json(), "", "5 不是有效类型: 'string'"},
        {"[1, 2] is too long", 1, "list", "[1, 2]长度超过阈值:1"},
        {"Additional properties are not allowed ('x' was unexpected)", Json(), "x", " 存在非法字段:'x'"},
        {"'b' is too short", 2, "b", "'b' is too short"},
        {"3 is less than the minimum of 5", 5, "", "3 is less than the minimum of 5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(translate_error_msg(c.message, c.keyword_value, c.field, node, fixed_type), c.expected) << c.message;
}

}  // namespace
}  // namespace ds::staging
