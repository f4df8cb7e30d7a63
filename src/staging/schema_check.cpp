/*
 * Picks the catalogue schema for a value, validates the value against it and turns the first
 * reported violation into a DsError with a translated message. Keys are assembled from data type,
 * file type and tag, and a missing piece leaves an empty segment in the key. The checks for
 * samples, entries, dataset files and extra records share one helper and differ in their schema
 * and message prefix. Success is silent: a check that finds nothing simply returns.
 */
#include "staging/schema_check.h"

#include "core/console.h"
#include "core/ds_error.h"
#include "core/site_config.h"
#include "staging/file_utils.h"
#include "staging/schema_required.h"
#include "staging/schema_translate.h"

namespace ds::staging::schema {
namespace {

// Turns the catalogue's nullptr for an unknown key into an error, so callers can dereference the
// result without a test.
std::shared_ptr<const CatalogueSchema> require(const SchemaCatalogue& catalogue, const std::string& key) {
    auto schema = catalogue.get(key);
    if (!schema) throw DsError("schema[" + key + "]不存在，请联系管理员");
    return schema;
}

// The field name is worked out before translation because the translator uses it to look up the
// property in the violated schema node. A violation without a node passes JSON null, and the
// translator then adds no type or enum details.
void check_with(const CatalogueSchema& schema, const util::Json& value, const char* what) {
    auto violation = base_check(schema, value);
    if (!violation) return;
    std::string field = violation_field(*violation);
    const util::Json& node = violation->schema_node ? *violation->schema_node : util::Json();
    std::string message =
        translate_error_msg(violation->message, violation->keyword_value, field, node, schema.data_type);
    throw DsError(std::string(what) + ", 错误字段[" + field + "], 错误消息: " + message);
}

// Only the first element counts: ["audio", "text"] gives "audio". A missing, empty or non-array
// type, or a first element that is no string, gives "", which becomes an empty key segment.
std::string first_type(const util::Json& annotation) {
    auto type = annotation.find("type");
    if (type == annotation.end() || !type->is_array() || type->empty() || !(*type)[0].is_string()) return "";
    return (*type)[0].get<std::string>();
}

}  // namespace

std::optional<util::jsonschema::Violation> base_check(const CatalogueSchema& schema, const util::Json& value) {
    return schema.validator.validate(value);
}

void check_annotation(const CatalogueSchema& schema, const util::Json& entry) {
    check_with(schema, entry, "标注验证失败");
}

void check_sample_file(SchemaCatalogue& catalogue, const util::Json& sample, const std::string& file_type) {
    const std::string key = "sample_normal_file_";
    // Has to run before the schema is fetched; otherwise the first text sample would be checked
    // against a schema that still requires attribute.path.
    if (file_type == SiteConfig::FILE_TYPE_TEXT) catalogue.drop_attribute_path(key);
    check_with(*require(catalogue, key), sample, "样本文件验证失败");
}

void check_audio_ds_file(const CatalogueSchema& schema, const util::Json& annotation) {
    check_with(schema, annotation, "数据集文件验证失败");
}

void check_extra_file(const SchemaCatalogue& catalogue, const std::vector<util::Json>& records) {
    // Without this test an empty list would pass, since the loop below would check nothing.
    if (records.empty()) throw DsError("附加文件内容为空");
    auto schema = require(catalogue, "sample_normal_extra_");
    for (const auto& record : records) check_with(*schema, record, "附加数据文件验证失败");
}

std::shared_ptr<const CatalogueSchema> get_scheme_json_by_dataset(const SchemaCatalogue& catalogue,
                                                                  const util::Json& dataset) {
    // Static, so the pointer to it stays valid; a missing or non-object annotation is then handled
    // as one without members.
    static const util::Json empty = util::Json::object();
    const util::Json* annotation =
        dataset.is_object() && dataset.contains("annotation") ? &dataset["annotation"] : &empty;
    if (!annotation->is_object()) annotation = &empty;
    std::string file_type = first_type(*annotation);
    std::string tag;
    // The tag is read for text datasets alone, so other types end in an empty segment: dataType
    // "normal" with first type "audio" gives "sample_normal_audio_".
    if (file_type == SiteConfig::FILE_TYPE_TEXT && annotation->contains("text")) {
        const util::Json* value = path_get(*annotation, "text.tag");
        if (value && value->is_string()) tag = value->get<std::string>();
    }
    std::string data_type;
    if (dataset.is_object() && dataset.contains("dataType") && dataset["dataType"].is_string())
        data_type = dataset["dataType"].get<std::string>();
    std::string key = "sample_" + data_type + "_" + file_type + "_" + tag;
    auto schema = catalogue.get(key);
    if (!schema) throw DsError("schema[" + key + "]不存在，请联系管理员");
    debug_log("获取shcema：" + key);
    return schema;
}

util::Json check_dataset_file(const SchemaCatalogue& catalogue, const std::string& data_type,
                              const util::Json& annotation, const std::string& event, const std::string& tag) {
    std::string key = "dataset_" + data_type + "_" + first_type(annotation) + "_" + tag;
    // Falls back to the data type's general schema when no specific one exists, for example from
    // "dataset_normal_audio_" to "dataset_normal__". If that is absent too, the lookup below
    // throws.
    if (!catalogue.contains(key)) key = "dataset_" + data_type + "__";
    auto schema = require(catalogue, key);
    // A removal names only the annotations to drop, so it is tested against the required paths
    // instead of being validated as a complete annotation.
    if (event == SiteConfig::RM) check_not_allow_required(schema->json, annotation);
    else check_audio_ds_file(*schema, annotation);
    // This rule ties two fields together and applies to removals as well. The presence of
    // multi_language triggers it, whatever its value; an absent language is reported as "None" and
    // a non-string one as JSON text.
    if (path_get(annotation, "audio.speech.multi_language")) {
        const util::Json* language = path_get(annotation, "audio.speech.language");
        if (!language || *language != "multi") {
            std::string current = !language               ? "None"
                                  : language->is_string() ? language->get<std::string>()
                                                          : util::dump_json(*language, {.ensure_ascii = false});
            throw DsError("填写multi_language标注时，language标注必须是 multi ，当前值：" + current);
        }
    }
    return annotation;
}

// With a title such as "audio entry" the result is "audio". A title without a blank is returned
// whole, because substr accepts npos as a length, and a missing or non-string title gives "".
std::string get_file_type_by_schema(const util::Json& schema) {
    if (!schema.is_object() || !schema.contains("title") || !schema["title"].is_string()) return "";
    const auto& title = schema["title"].get_ref<const std::string&>();
    return title.substr(0, title.find(' '));
}

}  // namespace ds::staging::schema
