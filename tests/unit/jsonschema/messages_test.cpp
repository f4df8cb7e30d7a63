// Violation reports: the English text, the location, the keyword and its value, the schema
// node, and which violation wins when there are several.
#include <gtest/gtest.h>

#include "util/jsonschema/schema.h"

namespace ds::util::jsonschema {
namespace {

// Flattens a location into one string for comparison: names become "/name" and indexes "[n]", so
// the second element of "text" inside "t" reads "/t/text[1]". A violation at the root gives an
// empty string.
std::string where(const Violation& v) {
    std::string out;
    for (const auto& step : v.location) out += step.is_index ? "[" + std::to_string(step.index) + "]" : "/" + step.name;
    return out;
}

// One schema and one value, both as JSON text, with the report expected for them. The keyword is
// empty where a bare false schema rejects the value, since no keyword is involved.
struct Case {
    const char* schema;
    const char* value;
    const char* message;
    const char* location;
    const char* keyword;
};

// Values are printed in Python style: true as True, null as None, and strings in single quotes
// unless they contain one, as "it's" does. Unexpected properties are listed by name, so "y" before
// "x" in the value still reads 'x', 'y'. Lengths count characters, which makes "中" too short for a
// minimum of 2 although it takes three bytes in UTF-8. In uniqueItems, 1 and 1.0 are the same
// element.
TEST(JsonSchemaMessages, EnglishTextLocationAndKeyword) {
    const Case cases[] = {
        {R"({"required": ["sample_id"]})", R"({})", "'sample_id' is a required property", "", "required"},
        {R"({"enum": ["a", "b"]})", R"("xx")", "'xx' is not one of ['a', 'b']", "", "enum"},
        {R"({"type": "string"})", "5", "5 is not of type 'string'", "", "type"},
        {R"({"type": ["string", "null"]})", "1.5", "1.5 is not of type 'string', 'null'", "", "type"},
        {R"({"maxLength": 3})", R"("aaaa")", "'aaaa' is too long", "", "maxLength"},
        {R"({"minLength": 2})", R"("中")", "'中' is too short", "", "minLength"},
        {R"({"maxItems": 1})", "[1, 2]", "[1, 2] is too long", "", "maxItems"},
        {R"({"properties": {"a": {}}, "additionalProperties": false})", R"({"y": 1, "a": 1, "x": 2})",
         "Additional properties are not allowed ('x', 'y' were unexpected)", "", "additionalProperties"},
        {R"({"additionalProperties": false})", R"({"it's": 1})",
         "Additional properties are not allowed (\"it's\" was unexpected)", "", "additionalProperties"},
        {R"({"patternProperties": {"^a": {}}, "additionalProperties": false})", R"({"b": 1})",
         "'b' does not match any of the regexes: '^a'", "", "additionalProperties"},
        {R"({"properties": {"t": {"properties": {"text": {"items": {"maxLength": 2}}}}}})",
         R"({"t": {"text": ["ok", "long"]}})", "'long' is too long", "/t/text[1]", "maxLength"},
        {R"({"minimum": 1})", "0.5", "0.5 is less than the minimum of 1", "", "minimum"},
        {R"({"exclusiveMaximum": 2})", "2", "2 is greater than or equal to the maximum of 2", "", "exclusiveMaximum"},
        {R"({"multipleOf": 2})", "3", "3 is not a multiple of 2", "", "multipleOf"},
        {R"({"const": {"k": true}})", "1", "{'k': True} was expected", "", "const"},
        {R"({"uniqueItems": true})", "[1, 1.0]", "[1, 1.0] has non-unique elements", "", "uniqueItems"},
        {R"({"pattern": "^a+$"})", R"("b")", "'b' does not match '^a+$'", "", "pattern"},
        {R"({"format": "ipv4"})", R"("1.2.3")", "'1.2.3' is not a 'ipv4'", "", "format"},
        {R"({"dependencies": {"a": ["b"]}})", R"({"a": null})", "'b' is a dependency of 'a'", "", "dependencies"},
        {R"({"anyOf": [{"type": "string"}, {"type": "null"}]})", "1", "1 is not valid under any of the given schemas",
         "", "anyOf"},
        {R"({"not": {"type": "integer"}})", "1", "1 should not be valid under {'type': 'integer'}", "", "not"},
        {R"({"contains": {"const": 1}})", "[2]", "None of [2] are valid under the given schema", "", "contains"},
        {R"({"items": [{}], "additionalItems": false})", "[1, 2, 3]",
         "Additional items are not allowed (2, 3 were unexpected)", "", "additionalItems"},
        {R"({"properties": {"a": false}})", R"({"a": null})", "False schema does not allow None", "/a", ""},
        {R"({"definitions": {"s": {"type": "string"}}, "properties": {"a": {"$ref": "#/definitions/s"}}})",
         R"({"a": 1})", "1 is not of type 'string'", "/a", "type"},
    };
    for (const auto& c : cases) {
        Schema schema(Json::parse(c.schema));
        auto v = schema.validate(Json::parse(c.value));
        // ASSERT leaves the test here, because the checks below dereference the optional.
        ASSERT_TRUE(v.has_value()) << c.schema;
        EXPECT_EQ(v->message, c.message) << c.schema;
        // For a failure behind a $ref, the location follows the value and not the reference: the
        // row through "#/definitions/s" reports "/a".
        EXPECT_EQ(where(*v), c.location) << c.schema;
        EXPECT_EQ(v->keyword, c.keyword) << c.schema;
    }
}

// Callers can build their own message from a report, so it also carries the failed keyword's
// value, the schema object holding that keyword, and the offending part of the input.
TEST(JsonSchemaMessages, KeywordValueAndSchemaNodeOfTheViolation) {
    Schema schema(Json::parse(R"({"properties": {"attribute": {"type": "object", "required": ["path"],
        "properties": {"path": {"type": "string"}}}, "text": {"maxLength": 1024}}})"));
    auto missing = schema.validate(Json::parse(R"({"attribute": {}})"));
    ASSERT_TRUE(missing);
    // The whole "required" list is returned, not just the name that was missing.
    EXPECT_EQ(missing->keyword_value, Json::parse(R"(["path"])"));
    ASSERT_NE(missing->schema_node, nullptr);
    EXPECT_TRUE(missing->schema_node->contains("required"));  // the attribute's own schema
    // The instance is the empty object under "attribute", not the complete document.
    EXPECT_EQ(missing->instance, Json::object());

    // One character over the limit of 1024, so maxLength is the only keyword that fails.
    auto too_long = schema.validate(Json{{"text", std::string(1025, 'a')}});
    ASSERT_TRUE(too_long);
    EXPECT_EQ(too_long->keyword_value, 1024);
}

// Each value breaks several rules at once, or one rule twice, and the report must not depend on
// the order in which the value happens to be written. In the last row the value gives "q" first,
// yet "p" is reported.
TEST(JsonSchemaMessages, MostRelevantViolationIsChosenTheSameWayEveryTime) {
    const Case cases[] = {
        // nearest the root wins over a deeper one written first
        {R"({"properties": {"a": {"type": "string"}}, "required": ["b"]})", R"({"a": 1})", "'b' is a required property",
         "", "required"},
        // at equal depth, a plain keyword beats anyOf even when anyOf comes first
        {R"({"anyOf": [{"type": "string"}], "maximum": 0})", "1", "1 is greater than the maximum of 0", "", "maximum"},
        // otherwise the schema's written order decides
        {R"({"maximum": 0, "multipleOf": 2})", "3", "3 is greater than the maximum of 0", "", "maximum"},
        {R"({"required": ["x", "y"]})", "{}", "'x' is a required property", "", "required"},
        {R"({"properties": {"p": {"type": "string"}, "q": {"type": "string"}}})", R"({"q": 1, "p": 2})",
         "2 is not of type 'string'", "/p", "type"},
    };
    for (const auto& c : cases) {
        Schema schema(Json::parse(c.schema));
        auto v = schema.validate(Json::parse(c.value));
        ASSERT_TRUE(v.has_value()) << c.schema;
        // The message alone identifies the winner, since the competing violations in a row would
        // each read differently.
        EXPECT_EQ(v->message, c.message) << c.schema;
        EXPECT_EQ(where(*v), c.location) << c.schema;
    }
}

// Errors in a schema surface in the constructor, before any value is checked: an unclosed group, a
// reference to a missing definition, an unknown type name, a remote reference with no loader
// passed to fetch it, and an array where a schema is expected.
TEST(JsonSchemaMessages, BadSchemasFailToCompile) {
    for (const char* bad : {R"({"pattern": "("})", R"({"$ref": "#/definitions/none"})", R"({"type": "text"})",
                            R"({"$ref": "http://elsewhere.invalid/x.json"})", "[1]"})
        EXPECT_THROW(Schema(Json::parse(bad)), SchemaError) << bad;
}

// Each of these characters takes three bytes in UTF-8. Both "." and maxLength have to count it as
// one, so two characters pass and three fail; counting bytes would reject the first value too.
TEST(JsonSchemaMessages, PatternsWorkOnCodePoints) {
    Schema schema(Json::parse(R"({"pattern": "^.{2}$", "maxLength": 2})"));
    // The argument is the string value itself, not JSON text to be parsed.
    EXPECT_TRUE(schema.is_valid("中文"));
    EXPECT_FALSE(schema.is_valid("中文字"));
}

}  // namespace
}  // namespace ds::util::jsonschema
