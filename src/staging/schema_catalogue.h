#pragma once
// The platform's schema catalogue (key -> JSON Schema) with each schema compiled once on
// first use and then shared read-only by every worker thread.
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>

#include "staging/schema_translate.h"
#include "util/json_writer.h"
#include "util/jsonschema/schema.h"

namespace ds::staging {

struct CatalogueSchema {
    std::string key;
    util::Json json;
    util::jsonschema::Schema validator;
    DataTypeSource data_type;  // of the dataset checked, for the messages
};

class SchemaCatalogue {
public:
    // table: an object mapping catalogue keys ("sample_normal_file_", ...) to schemas.
    // data_type: the data type of the dataset whose files are checked; by default the
    // stored record's of the workspace holding the working directory, if any.
    explicit SchemaCatalogue(util::Json table, DataTypeSource data_type = workspace_data_type);

    bool contains(const std::string& key) const;
    // The compiled schema of a key, or nullptr when the catalogue lacks it. A schema that
    // does not compile fails with a DsError naming the key.
    std::shared_ptr<const CatalogueSchema> get(const std::string& key) const;

    // Removes "path" from the `required` list of the schema's `attribute` property, for the
    // rest of this catalogue's life (text samples need no raw file).
    void drop_attribute_path(const std::string& key);

private:
    mutable std::shared_mutex mutex_;
    util::Json table_;
    DataTypeSource data_type_;
    mutable std::map<std::string, std::shared_ptr<const CatalogueSchema>> compiled_;
};

}  // namespace ds::staging
