// Schemas and values made to hang or crash the validator: each is refused when compiled
// or answered at once.
#include <gtest/gtest.h>

#include <string>

#include "util/jsonschema/schema.h"

namespace ds::util::jsonschema {
namespace {

struct Refused {
    const char* schema;
    const char* message_part;
};

// Each reference here leads back to itself without stepping into a property or an item, so
// checking one value would never end. Wrapping it in allOf, not, anyOf, oneOf or dependencies
// changes nothing, since these apply to the same value. The last row is refused for its
// back-reference instead.
TEST(HostileSchema, SchemasThatCannotTerminateAreRefused) {
    const Refused cases[] = {
        {R"({"$ref": "#"})", "circular reference"},
        {R"({"definitions": {"a": {"$ref": "#/definitions/b"}, "b": {"$ref": "#/definitions/a"}}, "$ref": "#/definitions/a"})",
         "circular reference"},
        {R"({"type": "string", "allOf": [{"not": {"anyOf": [{"$ref": "#"}]}}]})", "circular reference"},
        {R"({"dependencies": {"a": {"oneOf": [{"$ref": "#"}]}}})", "circular reference"},
        {R"({"pattern": "^(a+)\\1$"})", "back-references are not supported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.schema);
        try {
            Schema schema(Json::parse(c.schema));
            // Reached only if the constructor did not throw; the failure is recorded and the loop
            // goes on to the next schema.
            ADD_FAILURE() << "compiled";
        } catch (const SchemaError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
        }
    }
}

// Each round of this reference goes one "next" deeper, so the value's own depth ends it. The
// second value fails one level down, where the inner object has no "id", which shows that the
// reference is really followed.
TEST(HostileSchema, RecursionThroughAValueStillCompiles) {
    Schema schema(Json::parse(R"({"properties": {"next": {"$ref": "#"}}, "required": ["id"]})"));
    EXPECT_TRUE(schema.is_valid(Json::parse(R"({"id": 1, "next": {"id": 2}})")));
    EXPECT_FALSE(schema.is_valid(Json::parse(R"({"id": 1, "next": {}})")));
}

// These limits do not fit a 64-bit integer. An upper limit that large must accept everything, and
// a lower one must reject everything; a conversion that wrapped around could turn either verdict
// over.
TEST(HostileSchema, LimitsPastTheIntegerRangeAreNeverReached) {
    Schema upper(Json::parse(R"({"maxLength": 4e31, "maxItems": 1e300, "maxProperties": 2e19})"));
    EXPECT_TRUE(upper.is_valid(Json("abc")));
    EXPECT_TRUE(upper.is_valid(Json::parse("[1, 2]")));
    EXPECT_TRUE(upper.is_valid(Json::parse(R"({"a": 1})")));
    Schema lower(Json::parse(R"({"minLength": 4e31})"));
    EXPECT_FALSE(lower.is_valid(Json("abc")));
}

// A backtracking matcher recurses once per character here and overflows the stack.
TEST(HostileSchema, PatternSearchOverALongValueDoesNotRecursePerCharacter) {
    Schema schema(Json::parse(R"({"pattern": "(a|b)*c"})"));
    std::string value(200000, 'a');
    EXPECT_FALSE(schema.is_valid(Json(value)));
    // Only the last character changes, so the match is found after the whole run has been
    // consumed.
    value.back() = 'c';
    EXPECT_TRUE(schema.is_valid(Json(value)));
    // Repeats the long input through validate, which builds a report, where the calls above only
    // ask for a verdict.
    EXPECT_FALSE(schema.validate(Json(std::string(200000, 'b'))) == std::nullopt);
}

// Patterns match anywhere in the value, even past a newline, unless anchored. In "a|^z" the anchor
// belongs to the second branch alone, so "bz" fails: it has no "a" and its "z" is not at the
// start.
TEST(HostileSchema, PatternsStillSearchAnywhereAndKeepTheirAnchors) {
    const struct {
        const char* pattern;
        const char* value;
        bool valid;
    } cases[] = {
        {"b", "a\nb", true},     {"^b", "ab", false},   {"^b", "bc", true},
        {"a$", "ba", true},      {"a$", "ab", false},   {"a(?=b)", "xab", true},
        {"a(?!b)", "ab", false}, {"a|^z", "bz", false}, {"\\d{2,}", "x12", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " on " + c.value);
        // The schema is built directly rather than parsed from text, so backslashes in a pattern
        // need no JSON escaping.
        Schema schema(Json{{"pattern", c.pattern}});
        EXPECT_EQ(schema.is_valid(Json(c.value)), c.valid);
    }
}

}  // namespace
}  // namespace ds::util::jsonschema
