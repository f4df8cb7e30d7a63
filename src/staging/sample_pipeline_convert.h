#pragma once
// The convert stage: checked samples become raw-data records (one per distinct local
// file) and raw-annotation records (one per annotation entry and per feature).
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "staging/sample_pipeline_context.h"

namespace ds::staging {

// Raw-data name -> digest of the file the last formal version holds under that name.
using ExistRawMap = std::unordered_map<std::string, std::string>;

struct ConvertedRecords {
    std::vector<util::Json> raw_data;
    std::vector<util::Json> raw_ann;
};

util::Json raw_data_record(const std::string& file_type, const std::string& local_path, const std::string& target_path,
                           const std::string& file_name);

util::Json raw_ann_record(const std::string& event, const util::Json& name, const util::Json& sample_id,
                          const std::string& seg_id, const std::string& annotation_type, util::Json annotations);

// The raw-data names the samples' files take before renaming.
std::vector<std::string> raw_data_names(const std::vector<util::Json>& samples);

// name, or its digest-prefixed form when the version holds the name with other content.
std::string rename_raw_data_name(const std::string& name, const std::string& local_path, const ExistRawMap& exist_map,
                                 const std::function<std::string(const std::string&)>& digest_of);

ConvertedRecords convert_samples(const std::vector<util::Json>& samples, const ExistRawMap& exist_map,
                                 const std::function<std::string(const std::string&)>& digest_of, bool is_update);

// Names of the samples that the last formal version already holds -> their digest.
ExistRawMap get_exist_raw_map(const std::vector<util::Json>& samples, const PipelineContext& ctx);

// Appends each record to partition file "alias|i" of the journal's staging directory,
// i = hash of its local path modulo partitions; every partition file is created.
void write_raw_data_cache(workspace::StagingJournal& journal, const std::vector<util::Json>& records,
                          const std::string& alias, int partitions);

// Rewrites the result file "alias|batch" with the records.
void write_raw_ann_cache(workspace::StagingJournal& journal, const std::vector<util::Json>& records,
                         const std::string& alias, long long batch);

// Converts one sample-id-checked (or schema-checked) file.
void parsing_file_and_ann(const std::string& file, const PipelineContext& ctx, bool is_update);

// The convert stage over every file of the alias on pc workers.
void parallel_parsing_file_and_ann(const PipelineContext& ctx, bool is_update);

}  // namespace ds::staging
