#pragma once
// The rules one sample line must pass before it is staged, and the checked form of
// the sample that the later stages read.
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "core/operate_type.h"
#include "util/json_writer.h"

namespace ds::staging {

// The checks sample_check delegates: schema validation and data-quality tests. The
// quality tests print their own warning and return false to skip the sample.
struct SampleRules {
    std::function<void(const util::Json& sample)> check_line;  // sample-line schema
    std::function<void(const util::Json& entry)> check_entry;  // annotation-entry schema
    std::function<bool(const std::set<std::string>& seen, const std::string& local_file, const util::Json& attribute,
                       const util::Json* annotation)>
        data_quality;
    std::function<bool(const std::string& file_type, const std::string& local_file)> file_format;
};

// The checked sample, or nothing when it is to be skipped (a warning was printed).
// seen holds the local files already met in the chunk and grows. Fails with the
// rule's message.
std::optional<util::Json> sample_check(util::Json sample, const SampleRules& rules, const std::string& ds_file_type,
                                       std::set<std::string>& seen, OperateType op);

}  // namespace ds::staging
