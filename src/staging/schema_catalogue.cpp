/*
 * Holds the schema table and hands out compiled schemas, building each on first request and
 * caching it under its key. One shared mutex guards both the table and the cache: lookups take it
 * shared, compiling and editing take it exclusively. Editing a schema drops its cached form, so
 * the next request compiles the edited one, while holders of the earlier pointer keep the schema
 * they had.
 */
#include "staging/schema_catalogue.h"

#include <algorithm>
#include <mutex>

#include "core/ds_error.h"

namespace ds::staging {

SchemaCatalogue::SchemaCatalogue(util::Json table, DataTypeSource data_type)
    : table_(std::move(table)), data_type_(std::move(data_type)) {
    // Later lookups by key need an object, so any other JSON value becomes an empty catalogue in
    // which no key is found.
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
    // The shared lock cannot be upgraded, so it is released first and another thread may compile
    // the same key in between; the slot is therefore tested again. The key itself is still in the
    // table, because nothing removes table entries.
    std::unique_lock lock(mutex_);
    auto& slot = compiled_[key];
    if (!slot) {
        const util::Json& json = table_[key];
        try {
            slot = std::make_shared<const CatalogueSchema>(
                CatalogueSchema{key, json, util::jsonschema::Schema(json), data_type_});
        } catch (const util::jsonschema::SchemaError& e) {
            // Without this the null slot would stay behind, and the next request would return
            // nullptr as if the key were absent instead of reporting the broken schema again.
            compiled_.erase(key);
            throw DsError("schema[" + key + "]无效: " + e.what());
        }
    }
    return slot;
}

namespace {

// The `required` list of the schema's `attribute` property, when there is one.
util::Json* attribute_required(util::Json& schema) {
    if (!schema.is_object()) return nullptr;
    auto properties = schema.find("properties");
    if (properties == schema.end() || !properties->is_object()) return nullptr;
    auto attribute = properties->find("attribute");
    if (attribute == properties->end() || !attribute->is_object()) return nullptr;
    auto required = attribute->find("required");
    return required != attribute->end() && required->is_array() ? &*required : nullptr;
}

bool holds_path(const util::Json* required) {
    return required && std::find(required->begin(), required->end(), "path") != required->end();
}

}  // namespace

void SchemaCatalogue::drop_attribute_path(const std::string& key) {
    {
        // Called for every text sample line: the common case (already dropped) only reads.
        std::shared_lock lock(mutex_);
        auto schema = table_.find(key);
        if (schema == table_.end() || !holds_path(attribute_required(*schema))) return;
    }
    // The state may have changed between the two locks, so the list is searched afresh; pointers
    // from the first look are not reused.
    std::unique_lock lock(mutex_);
    auto schema = table_.find(key);
    if (schema == table_.end()) return;
    util::Json* required = attribute_required(*schema);
    if (!holds_path(required)) return;
    required->erase(std::find(required->begin(), required->end(), "path") - required->begin());
    compiled_.erase(key);  // recompiled from the changed schema on next use
}

}  // namespace ds::staging
