#pragma once
// Validation of sample lines, annotation entries, extra-file lines and dataset files against
// the platform's schema catalogue, with the failures rendered for the user.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "staging/schema_catalogue.h"
#include "util/json_writer.h"
#include "util/jsonschema/violation.h"

namespace ds::staging::schema {

// The most relevant violation of the schema by the value (see util/jsonschema/schema.h), or
// nullopt when the value is valid.
std::optional<util::jsonschema::Violation> base_check(const CatalogueSchema& schema, const util::Json& value);

// "标注验证失败, 错误字段[field], 错误消息: message" for an invalid annotation entry.
void check_annotation(const CatalogueSchema& schema, const util::Json& entry);

// One sample line against "sample_normal_file_"; text datasets need no attribute.path.
void check_sample_file(SchemaCatalogue& catalogue, const util::Json& sample, const std::string& file_type);

void check_audio_ds_file(const CatalogueSchema& schema, const util::Json& annotation);

// Every extra-file record in order against "sample_normal_extra_"; none fails too.
void check_extra_file(const SchemaCatalogue& catalogue, const std::vector<util::Json>& records);

// The annotation-entry schema of a dataset record ("sample_" + dataType + "_" + file type + "_" + tag).
std::shared_ptr<const CatalogueSchema> get_scheme_json_by_dataset(const SchemaCatalogue& catalogue,
                                                                  const util::Json& dataset);

// A dataset file's annotation checked for an event ("add", "update", "rm"): the
// required-annotation rule for "rm", the schema otherwise, and the multi_language rule always.
util::Json check_dataset_file(const SchemaCatalogue& catalogue, const std::string& data_type,
                              const util::Json& annotation, const std::string& event, const std::string& tag);

// The file type an annotation-entry schema is for: its title up to the first blank.
std::string get_file_type_by_schema(const util::Json& schema);

}  // namespace ds::staging::schema
