/*
 * Indexes the rows of the schema catalogue by a text key. build_schema_table() asks schema_key()
 * for the key of each row, skips rows without one and stores the decoded validateJson under it.
 */
#include "service/schema_catalogue.h"

#include "service/safe_json_loads.h"
#include "util/py_repr.h"

namespace ds::service {
namespace {

constexpr const char* kRowFields[] = {"schemaType", "datasetType", "fileType", "tag", "validateJson"};

std::optional<std::string> field_text(const util::Json& value) {
    if (value.is_null()) return std::nullopt;
    if (value.is_string()) return value.get<std::string>();
    return util::dump_json(value);
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement is not scanned again; from must
    // not be empty.
    for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

// A key part decoded as JSON where it is JSON, written back as text the way the
// catalogue's keys have always been spelled.
std::string key_part(const std::optional<std::string>& text) {
    util::Json value = safe_json_loads(text);
    return value.is_string() ? value.get<std::string>() : util::py_repr(value);
}

}  // namespace

std::optional<std::string> schema_key(const util::Json& row) {
    if (!row.is_object()) return std::nullopt;
    // Checked first because operator[] on a const object requires the key to exist. A null member
    // still counts as present.
    for (const char* field : kRowFields)
        if (!row.contains(field)) return std::nullopt;
    std::optional<std::string> schema_type = field_text(row["schemaType"]);
    if (schema_type) {
        replace_all(*schema_type, "Ann", "");
        replace_all(*schema_type, "ds", "dataset");
    }
    // With schemaType "dsAnn", datasetType "audio", a null fileType and an empty tag the key is
    // "dataset_audio__".
    return key_part(schema_type) + "_" + key_part(field_text(row["datasetType"])) + "_" +
           key_part(field_text(row["fileType"])) + "_" + key_part(field_text(row["tag"]));
}

util::Json build_schema_table(const util::Json& rows) {
    util::Json table = util::Json::object();
    if (!rows.is_array()) return table;
    for (const auto& row : rows) {
        auto key = schema_key(row);
        if (!key) continue;
        const util::Json& schema = row["validateJson"];
        // Text is decoded and null becomes ""; other values are stored as they are. A later row
        // with the same key replaces the earlier one.
        table[*key] = schema.is_string() || schema.is_null() ? safe_json_loads(field_text(schema)) : schema;
    }
    return table;
}

}  // namespace ds::service
