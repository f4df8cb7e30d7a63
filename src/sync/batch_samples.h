#pragma once
// The sample file of a batch update: loaded, grouped by the dataset each sample belongs to,
// and validated against that dataset's schema.
#include <string>
#include <utility>
#include <vector>

#include "util/json_writer.h"

namespace ds::sync {

// Dataset id -> its samples; datasets in the order their first sample appears, samples in
// file order.
using DatasetSamples = std::vector<std::pair<std::string, std::vector<util::Json>>>;

// Every non-blank line as a sample object, checked in order; fails at the first bad line with
// its number.
std::vector<util::Json> parallel_load_sample_file(const std::string& path);

// The samples grouped by the dataset the platform names for each.
DatasetSamples parallel_get_sample_ds(std::vector<util::Json> samples);

// Each dataset's samples checked against its schema; rejected samples and datasets left
// without samples are dropped, none left fails.
DatasetSamples parallel_check_ds_sample_ann(const DatasetSamples& grouped);

DatasetSamples check_mix_ds_sample_file(const std::string& sample_file_path);

}  // namespace ds::sync
