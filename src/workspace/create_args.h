#pragma once
// The argument record of create: the command line's values completed with the members
// the registration needs (group, data type, store type, ...).
#include "util/json_writer.h"

namespace ds::workspace {

// Fills domain, data_type, store_type, desc, file_type, zh_name (and, in the external
// edition, the fixed type, group and data type) in the record of attribute values.
void init_create_args(util::Json& args);

// Fails with "已存在同名数据集" unless group, type and data type equal the existing dataset's.
void check_ds_consistency(const util::Json& args, const util::Json& cloud_ds);

}  // namespace ds::workspace
