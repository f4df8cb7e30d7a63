/*
 * Runs one nested record against search terms in each match mode. A term's dotted key leads to a
 * field, and its value and mode decide the hit.
 */
#include "search_match.h"

#include <gtest/gtest.h>

namespace ds::platform {
namespace {

using util::Json;

// A list field hits if one of its elements does, and a list of wanted values if one of them fits.
// Numbers compare as text, so "30" finds 30. A key that itself contains a dot is found too, and a
// missing field does not match even an empty value.
TEST(SearchMatch, FourModesOverDottedKeys) {
    const Json record = {{"transcription", {{"text", {"早上好", "你好世界"}}, {"language", "zh"}}},
                         {"speaker", {{"age", 30}}},
                         {"flat.key", "v"}};
    struct Case {
        const char* key;
        Json value;
        const char* mode;
        bool hit;
    } cases[] = {
        {"transcription.language", "zh", "EXACT", true},
        {"transcription.language", "z", "EXACT", false},
        {"transcription.text", "你好", "PREFIX", true},
        {"transcription.text", "世界", "PREFIX", false},
        {"transcription.text", "好世", "FUZZY", true},
        {"transcription.text", ".*你好.{2}", "MULTIPLE_REG", true},
        {"transcription.text", "^世界", "MULTIPLE_REG", false},
        {"speaker.age", "30", "EXACT", true},
        {"transcription.language", Json{"en", "zh"}, "EXACT", true},
        {"transcription.missing", "", "EXACT", false},
        {"flat.key", "v", "EXACT", true},
    };
    for (const auto& c : cases) {
        Json terms = {{c.key, {{"value", c.value}, {"match_mode", c.mode}}}};
        EXPECT_EQ(match_terms(record, terms), c.hit) << c.key << " " << c.value.dump() << " " << c.mode;
    }
    EXPECT_TRUE(match_terms(record, Json::object())) << "no terms: everything matches";
    // An invalid expression is reported to the caller rather than treated as no match.
    EXPECT_THROW(match_terms(record, Json{{"transcription.text", {{"value", "("}, {"match_mode", "MULTIPLE_REG"}}}}),
                 std::invalid_argument);
}

}  // namespace
}  // namespace ds::platform
