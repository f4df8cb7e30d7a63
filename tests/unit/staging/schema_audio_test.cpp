/*
 * Pins the audio annotation schema and its language and dialect lists. The list tests fix size,
 * order and some positions, so a code added or removed shows up here. The entry test compiles the
 * schema and runs small JSON entries through it to show the limits of single fields.
 */
#include "staging/audio_schema.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "util/jsonschema/schema.h"

namespace ds::staging {
namespace {

using util::Json;

bool has(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

TEST(AudioSchema, LanguageList) {
    const auto& languages = audio_schema_languages();
    // The fixed indexes below rely on this length, so a wrong one has to stop the test.
    ASSERT_EQ(languages.size(), 490u);
    EXPECT_EQ(languages.front(), "zh");
    EXPECT_EQ(languages[1], "aa");
    EXPECT_EQ(languages[183], "zu");
    EXPECT_EQ(languages[184], "ace");
    EXPECT_EQ(languages.back(), "mix_zh-en");
    for (const char* code : {"bh", "bih", "ron", "rum", "en"}) EXPECT_TRUE(has(languages, code)) << code;
    // ISO 639-2 reserves the codes qaa to qtz for local use, and the list leaves them out.
    for (const auto& code : languages) EXPECT_FALSE(code.size() == 3 && code >= "qaa" && code <= "qtz") << code;
    EXPECT_EQ(std::count(languages.begin(), languages.end(), "zh"), 1);
    // The first item, zh, and the last, mix_zh-en, stand outside the order. Between them lie two
    // sorted runs, 1 to 183 and 184 to 488, each checked alone because ace comes after zu.
    EXPECT_TRUE(std::is_sorted(languages.begin() + 1, languages.begin() + 184));
    EXPECT_TRUE(std::is_sorted(languages.begin() + 184, languages.end() - 1));
}

TEST(AudioSchema, DialectList) {
    const auto& dialects = audio_schema_dialects();
    ASSERT_EQ(dialects.size(), 138u);
    EXPECT_EQ(dialects.front(), "putonghua");
    EXPECT_EQ(dialects[37], "jin");
    EXPECT_EQ(dialects.back(), "mix");
}

TEST(AudioSchema, EntriesAcceptedAndRefused) {
    util::jsonschema::Schema schema(audio_schema());
    EXPECT_EQ(audio_schema()["title"], "audio schema");
    // An ark_offset of 0 is refused while 1 passes, an unknown key fails at the top level and
    // inside timestamp but not inside sample_info, and the refused speaker id has 65 characters.
    const std::pair<const char*, bool> cases[] = {
        {R"({})", true},
        {R"({"sample_id": "s", "seg_id": "000000000", "ark_offset": 1, "timestamp": {"begin_time": 0, "end_time": 1.5},
             "transcription": {"text": ["你好"], "confidence": [0.9], "language": "zh", "dialect": "wu-shanghai"},
             "speaker": {"age": "adult", "gender": "female", "emotion": "calmness", "speed": "ultrafast"},
             "sample_info": {"device_id": "d", "extra": 1}, "custom": {"any": [1]}, "spatial_info": {"doa": "30"}})",
         true},
        {R"({"other": 1})", false},
        {R"({"ark_offset": 0})", false},
        {R"({"timestamp": {"begin_time": -1}})", false},
        {R"({"timestamp": {"begin_time": 0, "duration": 1}})", false},
        {R"({"transcription": {"text": [""]}})", false},
        {R"({"transcription": {"language": "qaa"}})", false},
        {R"({"transcription": {"dialect": "martian"}})", false},
        {R"({"speaker": {"gender": "other"}})", false},
        {R"({"speaker": {"id": "0123456789012345678901234567890123456789012345678901234567890123x"}})", false},
        {R"({"spatial_info": {"doa": 30}})", false},
    };
    for (const auto& [entry, valid] : cases) EXPECT_EQ(schema.is_valid(Json::parse(entry)), valid) << entry;
}

}  // namespace
}  // namespace ds::staging
