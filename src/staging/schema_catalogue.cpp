#include "staging/schema_catalogue.h"

#include <mutex>

#include "app/ds_error.h"
#include "service/api.h"

namespace ds::staging {

SchemaCatalogue::SchemaCatalogue(util::Json table) : table_(std::move(table)) {
    if (!table_.is_object()) table_ = util::Json::object();
}

bool SchemaCatalogue::contains(const std::string& key) const {
    std::shared_lock lock(mutex_);
    return table_.contains(key);
}

std::shared_ptr<const CatalogueSchema> SchemaCatalogue::get(const std::string& key) const {
    {
        std::shared_lock lock(mutex_);
        auto found = compiled_.find(key);
        if (found != compiled_.end()) return found->second;
        if (!table_.contains(key)) return nullptr;
    }
    std::unique_lock lock(mutex_);
    auto& slot = compiled_[key];
    if (!slot) {
        const util::Json& json = table_[key];
        try {
            slot = std::make_shared<const CatalogueSchema>(CatalogueSchema{key, json, util::jsonschema::Schema(json)});
        } catch (const util::jsonschema::SchemaError& e) {
            compiled_.erase(key);
            throw DsError("schema[" + key + "]无效: " + e.what());
        }
    }
    return slot;
}

void SchemaCatalogue::drop_attribute_path(const std::string& key) {
    std::unique_lock lock(mutex_);
    if (!table_.contains(key)) return;
    util::Json& schema = table_[key];
    if (!schema.is_object() || !schema.contains("properties") || !schema["properties"].is_object()) return;
    util::Json& properties = schema["properties"];
    if (!properties.contains("attribute") || !properties["attribute"].is_object()) return;
    util::Json& attribute = properties["attribute"];
    if (!attribute.contains("required") || !attribute["required"].is_array()) return;
    util::Json& required = attribute["required"];
    for (auto it = required.begin(); it != required.end(); ++it) {
        if (*it == "path") {
            required.erase(it);
            compiled_.erase(key);  // recompiled from the changed schema on next use
            return;
        }
    }
}

SchemaCatalogue load_schema_catalogue() { return SchemaCatalogue(service::api::get_validate_jsons()); }

}  // namespace ds::staging
