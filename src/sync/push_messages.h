#pragma once
// The JSON messages of the version-push connection and the values they carry.
#include <string>
#include <vector>

#include "util/json_writer.h"

namespace ds::sync {

util::Json init_message();
util::Json group_start_message(const std::string& request_id, const std::string& event);
util::Json batch_message(const std::string& request_id, const std::string& event, bool sample_operation,
                         const std::vector<util::Json>& values);
util::Json group_end_message(const std::string& request_id, const std::string& event);
util::Json finish_message();

// The value of a dataset-annotation line: its params.annotations.
util::Json ds_ann_format(const util::Json& line);
// The value of a sample-annotation add or update line's params.
util::Json raw_ann_format(const util::Json& params);

}  // namespace ds::sync
