// The user-facing schema failures: field, Chinese message, and the rules beyond the schemas.
#include "staging/schema_check.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "core/ds_error.h"
#include "core/site_config.h"
#include "staging/schema_translate.h"
#include "support/user_error.h"

namespace ds::staging::schema {
namespace {

using util::Json;

// A small catalogue in the platform's shape.
Json catalogue_table() {
    // A key joins a kind, the data type, a file type and a tag with underscores, and an empty part
    // keeps its underscore: sample_normal_audio_ has no tag, and dataset_normal__ has neither file
    // type nor tag. The file and extra entries hold the rules for sample lines and extra-file
    // records.
    return Json::parse(R"json({
      "sample_normal_file_": {
        "type": "object",
        "required": ["sample_id"],
        "properties": {
          "sample_id": {"type": "string"},
          "attribute": {"type": "object", "required": ["path", "file_type"],
                        "properties": {"path": {"type": "string"}, "file_type": {"type": "string"}}},
          "annotation": {"type": "array"}
        },
        "additionalProperties": false
      },
      "sample_normal_extra_": {"type": "object", "required": ["path"], "properties": {"path": {"type": "string"}}},
      "sample_normal_audio_": {
        "title": "audio schema",
        "type": "object",
        "properties": {
          "kind": {"type": "string", "enum": ["a", "b"]},
          "transcription": {"type": "object", "properties": {
            "text": {"type": "array", "items": {"type": "string", "maxLength": 1024}},
            "language": {"type": "string", "enum": ["zh", "en"]},
            "dialect": {"type": "string", "enum": ["wu"]}}}
        },
        "required": ["kind"]
      },
      "sample_test_audio_": {"title": "audio schema", "type": "object",
        "properties": {"transcription": {"type": "object", "properties": {
          "language": {"type": "string", "enum": ["zh"]}}}}},
      "sample_normal_text_mt": {"title": "text schema", "type": "object"},
      "dataset_normal__": {
        "type": "object",
        "required": ["type"],
        "properties": {
          "type": {"type": "array"},
          "audio": {"type": "object", "required": ["acoustic"], "properties": {
            "acoustic": {"type": "object", "required": ["sample_rate"]},
            "speech": {"type": "object", "properties": {"language": {"type": "string"}}}}}
        }
      },
      "dataset_normal_text_mt": {"type": "object", "required": ["text"], "properties": {"text": {"type": "object"}}}
    })json");
}

class SchemaChecks : public ::testing::Test {
protected:
    // Data type of the dataset in hand; without it the lookup would go to the workspace record.
    std::string data_type = "normal";
    // The callback reads data_type each time it is called, so a test can change the field after
    // the catalogue is built. The field is declared first and thus exists before the catalogue
    // that refers to it.
    SchemaCatalogue catalogue{catalogue_table(), [this] { return data_type; }};
};

// A missing top-level name is reported as the field itself, with its type from the schema. A
// missing nested name is reported under the object that lacks it, so path appears under attribute
// and without a type. Unknown names are gathered into one message, here x and y.
TEST_F(SchemaChecks, SampleLineFailures) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"attribute": {"path": "/a.wav", "file_type": "audio"}})",
         "样本文件验证失败, 错误字段[sample_id], 错误消息: 'sample_id'为必填. 类型:string, "},
        {R"({"sample_id": "s", "attribute": {"file_type": "audio"}})",
         "样本文件验证失败, 错误字段[attribute], 错误消息: 'path'为必填. "},
        {R"({"sample_id": "s", "x": 1, "y": 2})", "样本文件验证失败, 错误字段[x,y], 错误消息:  存在非法字段:'x', 'y'"},
        {R"({"sample_id": 5})", "样本文件验证失败, 错误字段[sample_id], 错误消息: 5 不是有效类型: 'string'"},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(test::user_error([&] { check_sample_file(catalogue, Json::parse(line), "audio"); }), expected)
            << line;
}

// The last argument decides: the same line, with file_type and no path, fails as audio and passes
// as text, though the catalogue's schema requires path in any attribute.
TEST_F(SchemaChecks, TextSamplesNeedNoRawFilePath) {
    Json line = Json::parse(R"({"sample_id": "s", "attribute": {"file_type": "text"}})");
    SchemaCatalogue audio{catalogue_table()};
    EXPECT_EQ(test::user_error([&] { check_sample_file(audio, line, "audio"); }),
              "样本文件验证失败, 错误字段[attribute], 错误消息: 'path'为必填. ");
    EXPECT_NO_THROW(check_sample_file(catalogue, line, "text"));
    // file_type stays required for text samples
    EXPECT_EQ(test::user_error(
                  [&] { check_sample_file(catalogue, Json::parse(R"({"sample_id": "s", "attribute": {}})"), "text"); }),
              "样本文件验证失败, 错误字段[attribute], 错误消息: 'file_type'为必填. ");
}

// The field shown is the last step of the path, with the index for an array item: text[1] without
// transcription in front. A bad kind lists the allowed values, while language and dialect send the
// user to the specification page instead.
TEST_F(SchemaChecks, AnnotationEntryFailures) {
    auto schema = get_scheme_json_by_dataset(
        catalogue, Json::parse(R"({"dataType": "normal", "annotation": {"type": ["audio"]}})"));
    // The schema allows 1024 characters, so 1025 is the shortest length that is refused.
    const std::pair<Json, std::string> cases[] = {
        {Json{{"kind", "a"}, {"transcription", {{"text", {"ok", std::string(1025, 'x')}}}}},
         "标注验证失败, 错误字段[text[1]], 错误消息: '" + std::string(1025, 'x') + "'长度超过阈值:1024"},
        {Json{{"transcription", {}}},
         R"(标注验证失败, 错误字段[kind], 错误消息: 'kind'为必填. 类型:string, 枚举范围：["a", "b"])"},
        {Json{{"kind", "c"}}, "标注验证失败, 错误字段[kind], 错误消息: 'c'为无效枚举值。枚举范围: ['a', 'b']"},
        {Json{{"kind", "a"}, {"transcription", {{"language", "xx"}}}},
         "标注验证失败, 错误字段[language], 错误消息: 'xx'为无效枚举值。如有需要，请联系管理员添加。请参考规范：" +
             annotation_spec_page("normal")},
        {Json{{"kind", "a"}, {"transcription", {{"dialect", "yy"}}}},
         "标注验证失败, 错误字段[dialect], 错误消息: 'yy'为无效枚举值。如有需要，请联系管理员添加。请参考规范：" +
             annotation_spec_page("normal")},
    };
    for (const auto& [entry, expected] : cases)
        EXPECT_EQ(test::user_error([&] { check_annotation(*schema, entry); }), expected);
}

TEST_F(SchemaChecks, LanguagePageFollowsTheDatasetsDataType) {
    // If both pages were equal, the checks below could not tell which data type was used.
    ASSERT_NE(annotation_spec_page("test"), annotation_spec_page("normal"));
    auto schema = get_scheme_json_by_dataset(catalogue,
                                             Json::parse(R"({"dataType": "test", "annotation": {"type": ["audio"]}})"));
    Json entry = {{"transcription", {{"language", "xx"}}}};
    const std::string prefix =
        "标注验证失败, 错误字段[language], 错误消息: 'xx'为无效枚举值。如有需要，请联系管理员添加。请参考规范：";
    data_type = "test";
    EXPECT_EQ(test::user_error([&] { check_annotation(*schema, entry); }), prefix + annotation_spec_page("test"));
    // The schema object is the same as before and just the page changes, so the data type is asked
    // for when the failure is reported and not when the schema is fetched.
    data_type = "normal";
    EXPECT_EQ(test::user_error([&] { check_annotation(*schema, entry); }), prefix + annotation_spec_page("normal"));
}

// Without a callback the data type comes from .ds_cache/ds_info under CWD. A dataType of test
// there gives the test page, and a directory without such a record gives the normal one.
TEST_F(SchemaChecks, LanguagePageOfTheWorkspaceDatasetOrTheOrdinaryOneOutside) {
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / ("ds_schema_ws_" + std::to_string(::getpid()));
    fs::create_directories(root / ".ds_cache");
    // The temporary stream closes at the end of the statement, so the record is complete before
    // the first lookup.
    std::ofstream(root / ".ds_cache" / "ds_info") << R"({"dsName": "d", "dsType": "logic", "dataType": "test"})";
    SchemaCatalogue outside_any_dataset{catalogue_table()};
    auto schema = outside_any_dataset.get("sample_test_audio_");
    Json entry = {{"transcription", {{"language", "xx"}}}};
    const std::string prefix =
        "标注验证失败, 错误字段[language], 错误消息: 'xx'为无效枚举值。如有需要，请联系管理员添加。请参考规范：";
    site_config().CWD = root.string();
    EXPECT_EQ(test::user_error([&] { check_annotation(*schema, entry); }), prefix + annotation_spec_page("test"));
    site_config().CWD = fs::temp_directory_path().string();
    EXPECT_EQ(test::user_error([&] { check_annotation(*schema, entry); }), prefix + annotation_spec_page("normal"));
    // site_config() is shared state, so a CWD left behind here would reach tests that run later.
    site_config().CWD.reset();
    fs::remove_all(root);
}

// The tag under annotation.text completes the key sample_normal_text_mt. A dataset without a tag
// asks for a key ending in an underscore, and a key that the catalogue lacks is a user error
// naming it in full.
TEST_F(SchemaChecks, SchemaLookupByDataset) {
    auto text = get_scheme_json_by_dataset(
        catalogue, Json::parse(R"({"dataType": "normal", "annotation": {"type": ["text"], "text": {"tag": "mt"}}})"));
    EXPECT_EQ(text->key, "sample_normal_text_mt");
    // This schema holds just a title and the type object, so the answer text has to come from the
    // title.
    EXPECT_EQ(get_file_type_by_schema(text->json), "text");
    EXPECT_EQ(get_file_type_by_schema(catalogue.get("sample_normal_audio_")->json), "audio");
    EXPECT_EQ(test::user_error([&] {
                  get_scheme_json_by_dataset(
                      catalogue, Json::parse(R"({"dataType": "normal", "annotation": {"type": ["image"]}})"));
              }),
              "schema[sample_normal_image_]不存在，请联系管理员");
    // The empty line would break the schema too, but the absent schema is what gets reported.
    SchemaCatalogue empty{Json::object()};
    EXPECT_EQ(test::user_error([&] { check_sample_file(empty, Json::object(), "audio"); }),
              "schema[sample_normal_file_]不存在，请联系管理员");
}

TEST_F(SchemaChecks, ExtraFileRecords) {
    // Having no records is an error, not a pass with nothing to check.
    EXPECT_EQ(test::user_error([&] { check_extra_file(catalogue, {}); }), "附加文件内容为空");
    EXPECT_EQ(test::user_error([&] {
                  check_extra_file(catalogue, {Json{{"path", "/a"}}, Json{{"name", "b"}}});
              }),
              "附加数据文件验证失败, 错误字段[path], 错误消息: 'path'为必填. 类型:string, ");
    // The schema does not forbid additional properties, so the key more is accepted.
    EXPECT_NO_THROW(check_extra_file(catalogue, {Json{{"path", "/a"}, {"more", 1}}}));
}

// An add or update is validated against the schema; an rm looks instead for a required path that
// holds a value. With type empty and sample_rate 0, acoustic is still a non-empty object, so
// audio.acoustic is refused; with acoustic empty as well, the call passes. The multi_language rule
// holds for add and rm, even when that list is empty.
TEST_F(SchemaChecks, DatasetFileByEvent) {
    const struct {
        const char* annotation;
        const char* event;
        const char* tag;
        const char* expected;  // nullptr: passes
    } cases[] = {
        {R"({"type": ["audio"], "audio": {"acoustic": {}}})", "add", "",
         "数据集文件验证失败, 错误字段[acoustic], 错误消息: 'sample_rate'为必填. "},
        {R"({"type": ["audio"], "audio": {"acoustic": {"sample_rate": 16000}}})", "update", "", nullptr},
        // rm: the first required path present and not empty, in pre-order
        {R"({"type": ["audio"]})", "rm", "", "不允许删除必填标注：type"},
        {R"({"type": [], "audio": {"acoustic": {"sample_rate": 8000}}})", "rm", "",
         "不允许删除必填标注：audio.acoustic"},  // a node's own required names come before its members'
        {R"({"type": [], "audio": {"acoustic": {}, "speech": {"language": ""}}})", "rm", "", nullptr},
        {R"({"type": [], "audio": {"acoustic": {"sample_rate": 0}}})", "rm", "", "不允许删除必填标注：audio.acoustic"},
        // text datasets with a tag use their own schema; others fall back to dataType "__"
        {R"({"type": ["text"]})", "add", "mt",
         "数据集文件验证失败, 错误字段[text], 错误消息: 'text'为必填. 类型:object, "},
        {R"({"type": ["image"]})", "add", "", nullptr},
        {R"({"type": ["audio"], "audio": {"acoustic": {"sample_rate": 1}, "speech": {"language": "zh", "multi_language": ["zh", "en"]}}})",
         "add", "", "填写multi_language标注时，language标注必须是 multi ，当前值：zh"},
        {R"({"type": [], "audio": {"speech": {"language": "zh", "multi_language": []}}})", "rm", "",
         "填写multi_language标注时，language标注必须是 multi ，当前值：zh"},
        {R"({"type": ["audio"], "audio": {"acoustic": {"sample_rate": 1}, "speech": {"language": "multi", "multi_language": ["zh"]}}})",
         "add", "", nullptr},
    };
    for (const auto& c : cases) {
        Json annotation = Json::parse(c.annotation);
        // On success the annotation has to come back unchanged; on a user error the comparison is
        // not reached and got holds the message.
        std::string got = test::user_error(
            [&] { EXPECT_EQ(check_dataset_file(catalogue, "normal", annotation, c.event, c.tag), annotation); });
        EXPECT_EQ(got, c.expected ? c.expected : "") << c.annotation << " " << c.event;
    }
    // The message names the fallback key, with its file type and tag empty, and not one for audio.
    SchemaCatalogue none{Json::object()};
    EXPECT_EQ(
        test::user_error([&] { check_dataset_file(none, "test", Json::parse(R"({"type": ["audio"]})"), "add", ""); }),
        "schema[dataset_test__]不存在，请联系管理员");
}

TEST_F(SchemaChecks, WorkerThreadsShareOneCatalogue) {
    // Every worker compiles on first use and validates at once; run under ThreadSanitizer too.
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value, since the loop goes on changing it while earlier threads run.
        workers.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                Json line = {{"sample_id", "s" + std::to_string(i)}, {"attribute", {{"file_type", "text"}}}};
                // Thread t drops the id at i = t, t + 50, t + 100 and t + 150: four failures each,
                // 16 over the four threads.
                if (i % 50 == t) line.erase("sample_id");
                try {
                    // Just DsError is caught; another exception leaving the thread would end the
                    // process through std::terminate.
                    check_sample_file(catalogue, line, "text");
                } catch (const DsError&) {
                    ++failures;
                }
            }
        });
    }
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(failures.load(), 16);
}

}  // namespace
}  // namespace ds::staging::schema
