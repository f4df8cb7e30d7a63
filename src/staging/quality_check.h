#pragma once
// Whether one sample's raw file may be staged: it exists and, for audio datasets with the
// data-quality switch on, it is readable audio that fits the dataset and its annotations.
#include <filesystem>
#include <set>
#include <string>

#include "util/json_writer.h"

namespace ds::staging {

struct QualityContext {
    util::Json ds_info;                 // the workspace's stored dataset record
    std::filesystem::path switch_path;  // the workspace's data-quality switch file
};

// True when the sample may be staged; otherwise prints one warning naming attribute.path
// and returns false. annotation is the sample's entries as written, or nullptr.
bool validate_data_quality(const std::set<std::string>& seen_files, const std::string& local_file,
                           const util::Json& attribute, const util::Json* annotation, const QualityContext& context);

}  // namespace ds::staging
