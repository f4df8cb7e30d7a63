#pragma once
// The required-annotation rule: a dataset-file removal may not name a required annotation.
#include <string>
#include <vector>

#include "util/json_writer.h"

namespace ds::staging::schema {

// Required paths of a schema in pre-order: at each node its `required` names (prefixed with
// the node's dotted path), then, for an object node, each member of `properties` in order.
void get_schema_required(const util::Json& schema, std::vector<std::string>& paths, const std::string& parent = "");

// Fails with "不允许删除必填标注：" + path for the first required path whose value in the
// annotation is present and not empty.
void check_not_allow_required(const util::Json& schema, const util::Json& annotation);

}  // namespace ds::staging::schema
