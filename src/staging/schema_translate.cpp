/*
 * Derives the field name and the Chinese text shown for a schema violation. The validator's
 * English message is matched by fixed phrases, and the first phrase found decides the translation;
 * a message matching none is returned unchanged. The quoted value or name in front of a phrase is
 * kept, since only the phrase itself is replaced. These literals must therefore stay in step with
 * the validator's wording.
 */
#include "staging/schema_translate.h"

#include "core/site_config.h"
#include "service/environment.h"
#include "staging/schema_data_type.h"
#include "util/py_repr.h"
#include "util/text_trim.h"

namespace ds::staging {
namespace {

bool replace_first(std::string& text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    if (at == std::string::npos) return false;
    text.replace(at, from.size(), to);
    return true;
}

// A schema may give a single type name or a list; the name is shown bare and the list as JSON.
std::string type_text(const util::Json& type) {
    if (type.is_string()) return type.get<std::string>();
    return util::dump_json(type, {.ensure_ascii = false});
}

}  // namespace

std::string tans_field(const std::vector<util::jsonschema::PathStep>& location) {
    std::string field;
    for (const auto& step : location) {
        // An index is appended but a name overwrites, so the outer path is dropped: items, 3,
        // text, 1 goes from ".items[3]" to ".text[1]", and the trim below leaves "text[1]".
        if (step.is_index) field += "[" + std::to_string(step.index) + "]";
        else field = "." + step.name;
    }
    return util::trim(field, ".");
}

std::string violation_field(const util::jsonschema::Violation& violation) {
    std::string field = tans_field(violation.location);
    if (!field.empty()) return field;
    const std::string& message = violation.message;
    // Takes quotes in pairs, continuing behind each closing one: a message holding 'a' and 'b'
    // gives "a,b". An unpaired last quote ends the scan, and a message without quotes gives "".
    for (size_t open = message.find('\''); open != std::string::npos;) {
        size_t close = message.find('\'', open + 1);
        if (close == std::string::npos) break;
        if (!field.empty()) field += ",";
        field += message.substr(open + 1, close - open - 1);
        open = message.find('\'', close + 1);
    }
    return field;
}

// The "test" data type has its own setting and default page; every other value, including an empty
// one, gets the main page.
std::string annotation_spec_page(const std::string& data_type) {
    if (data_type == "test")
        return service::getenv("DS_TEST_ANNOTATION_SPEC_PAGE")
            .value_or("https://test-platform.invalid/annotation-standard");
    return service::getenv("DS_ANNOTATION_SPEC_PAGE").value_or("https://main-platform.invalid/annotation-standard");
}

std::string translate_error_msg(const std::string& message, const util::Json& keyword_value, const std::string& field,
                                const util::Json& node_schema, const DataTypeSource& data_type) {
    std::string text = message;
    if (replace_first(text, " is a required property", "为必填. ")) {
        // Type and enum are added only if the field is a property of the violated node. For
        // example, "'age' is a required property" with type integer becomes "'age'为必填. 类型:integer,
        // ".
        if (node_schema.is_object() && node_schema.contains("properties") && node_schema["properties"].is_object()) {
            const auto& properties = node_schema["properties"];
            auto member = properties.find(field);
            if (member != properties.end() && member->is_object()) {
                if (member->contains("type")) text += "类型:" + type_text((*member)["type"]) + ", ";
                if (member->contains("enum"))
                    text += "枚举范围：" + util::dump_json((*member)["enum"], {.ensure_ascii = false});
            }
        }
        return text;
    }
    if (replace_first(text, " is not one of", "为无效枚举值。枚举范围:")) {
        if (field == "language" || field == "dialect") {
            // The replacement above has just inserted this text, so find succeeds. Erasing from
            // there drops the allowed values and leaves the sentence about the invalid value,
            // followed by the link to the standard.
            text.erase(text.find("枚举范围"));
            // The data type is requested only on this path because the default source reads the
            // workspace; an empty function counts as an unknown type.
            text += "如有需要，请联系管理员添加。请参考规范：" + annotation_spec_page(data_type ? data_type() : "");
        }
        return text;
    }
    if (replace_first(text, " is not of type", " 不是有效类型:")) return text;
    // The English message does not state the limit, so it is appended from the keyword's value:
    // "'abcd' is too long" with limit 3 ends in "长度超过阈值:3".
    if (replace_first(text, " is too long", "长度超过阈值:")) return text + util::py_repr(keyword_value);
    if (replace_first(text, "Additional properties are not allowed (", " 存在非法字段:")) {
        // The validator words one and several extra fields differently. Either ending is removed
        // with its bracket, leaving just the quoted names.
        if (!replace_first(text, " was unexpected)", "")) replace_first(text, " were unexpected)", "");
        return text;
    }
    return text;
}

}  // namespace ds::staging
