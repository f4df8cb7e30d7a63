/*
 * Checks how catalogue rows turn into a table of schemas. Cells may hold plain text or JSON text
 * and are decoded leniently, four of them are joined into a key, and the decoded validateJson is
 * stored under it.
 */
#include "service/schema_catalogue.h"

#include <gtest/gtest.h>

#include "service/safe_json_loads.h"

namespace ds::service {
namespace {

using util::Json;

TEST(SafeJsonLoads, TextsAndJson) {
    EXPECT_EQ(safe_json_loads(std::nullopt), "");
    EXPECT_EQ(safe_json_loads("  \t"), "");
    EXPECT_EQ(safe_json_loads("normal"), "normal");
    // Text that parses as JSON gives its value, so the quotes go. Text that does not, such as
    // {broken, comes back unchanged instead of failing.
    EXPECT_EQ(safe_json_loads("\"q\""), "q");
    EXPECT_EQ(safe_json_loads("{\"type\": \"object\"}"), Json({{"type", "object"}}));
    EXPECT_EQ(safe_json_loads("{broken"), "{broken");
}

TEST(SchemaCatalogue, KeysOfRows) {
    auto row = [](Json schema_type, Json dataset_type, Json file_type, Json tag) {
        return Json{{"schemaType", schema_type},
                    {"datasetType", dataset_type},
                    {"fileType", file_type},
                    {"tag", tag},
                    {"validateJson", "{}"}};
    };
    EXPECT_EQ(schema_key(row("dsAnn", "normal", "", "")), "dataset_normal__");
    EXPECT_EQ(schema_key(row("sampleAnn", "normal", "audio", "")), "sample_normal_audio_");
    EXPECT_EQ(schema_key(row("sample", "test", "text", "zh")), "sample_test_text_zh");
    EXPECT_EQ(schema_key(row("dsAnn", "normal", nullptr, "\"x\"")), "dataset_normal__x");
    // The text "true" is decoded to a boolean and written into the key as True, with a capital.
    EXPECT_EQ(schema_key(row("sample", "normal", "3", "true")), "sample_normal_3_True");
    Json partial = row("sample", "normal", "audio", "");
    // A missing member gives no key, while a null one, as above, only leaves its part empty.
    partial.erase("tag");
    EXPECT_FALSE(schema_key(partial).has_value());
}

TEST(SchemaCatalogue, TableSkipsIncompleteRowsAndDecodesSchemas) {
    Json rows = Json::array({
        {{"schemaType", "sampleAnn"},
         {"datasetType", "normal"},
         {"fileType", "audio"},
         {"tag", ""},
         {"validateJson", "{\"type\": \"object\", \"required\": [\"path\"]}"}},
        {{"schemaType", "dsAnn"}, {"datasetType", "normal"}, {"fileType", ""}, {"tag", ""}},
    });
    Json table = build_schema_table(rows);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table["sample_normal_audio_"]["required"], Json::array({"path"}));
    // Null rows give an empty table, not an error.
    EXPECT_TRUE(build_schema_table(nullptr).empty());
}

}  // namespace
}  // namespace ds::service
