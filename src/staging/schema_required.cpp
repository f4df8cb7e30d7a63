/*
 * Collects the dotted paths a schema marks as required and rejects an annotation that carries a
 * non-empty value at one of them. The walk over the schema yields paths in a fixed order, which
 * decides the path named in the error when several match.
 */
#include "staging/schema_required.h"

#include "core/ds_error.h"
#include "staging/file_utils.h"

namespace ds::staging::schema {
namespace {

// Empty as a condition would see it: null, false, zero, "", [] and {}.
bool is_empty(const util::Json& value) {
    // Numbers are compared as double, so 0 and 0.0 both count as empty. Containers are judged by
    // their size alone: [0] is not empty.
    switch (value.type()) {
        case util::Json::value_t::null: return true;
        case util::Json::value_t::boolean: return !value.get<bool>();
        case util::Json::value_t::number_integer:
        case util::Json::value_t::number_unsigned:
        case util::Json::value_t::number_float: return value.get<double>() == 0.0;
        // empty() of the JSON library is false for every string, "" included.
        case util::Json::value_t::string: return value.get_ref<const std::string&>().empty();
        case util::Json::value_t::array:
        case util::Json::value_t::object: return value.empty();
        default: return true;
    }
}

}  // namespace

// Appends to paths without clearing it, which lets the recursion share one list. If the root
// requires "audio" and the object under audio requires "speech", the result is "audio",
// "audio.speech". A node whose type is not exactly "object" still adds its own names, but its
// properties are not entered.
void get_schema_required(const util::Json& schema, std::vector<std::string>& paths, const std::string& parent) {
    if (!schema.is_object()) return;
    auto required = schema.find("required");
    if (required != schema.end() && required->is_array())
        for (const auto& name : *required)
            if (name.is_string()) paths.push_back(parent + name.get<std::string>());
    auto type = schema.find("type");
    auto properties = schema.find("properties");
    if (type == schema.end() || *type != "object" || properties == schema.end() || !properties->is_object()) return;
    for (auto it = properties->begin(); it != properties->end(); ++it)
        get_schema_required(it.value(), paths, parent + it.key() + ".");
}

void check_not_allow_required(const util::Json& schema, const util::Json& annotation) {
    std::vector<std::string> paths;
    get_schema_required(schema, paths);
    for (const auto& path : paths) {
        // An absent path and an empty value both pass, so naming a required annotation with null
        // or "" raises no error.
        const util::Json* value = path_get(annotation, path);
        if (value && !is_empty(*value)) throw DsError("不允许删除必填标注：" + path);
    }
}

}  // namespace ds::staging::schema
