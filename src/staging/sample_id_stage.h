#pragma once
// The sample-id stage: registering new ids (add) or checking that ids exist (update,
// rm) with the platform, and writing the sample-id-checked files.
#include <string>
#include <vector>

#include "staging/sample_pipeline_context.h"

namespace ds::staging {

// True for text datasets tagged "mt" or "nlu", whose ids the platform does not keep;
// says so on the console each time.
bool ignore_sample(const util::Json& ds_info);

// The request body for a group of checked samples; null parents stay null.
util::Json sample_sources(const util::Json& ds_id, const std::vector<util::Json>& samples, size_t begin, size_t end);

// Registers the ids of one schema-checked file in groups of 500, rewrites its
// sample-id-checked file without the conflicting samples, returns the conflicts.
util::Json register_sample_id_file(const std::string& schema_checked_file, const PipelineContext& ctx);

// Registration of every file on 2 workers. Conflicts fail the command unless ignore is
// set; then they are listed in a CSV file in the current directory.
void parallel_register_sample_id(const std::vector<std::string>& files, const PipelineContext& ctx, bool ignore);

// Checks the ids of one schema-checked file in groups of 1000 and appends every sample
// to its sample-id-checked file.
void check_sample_id_exist_file(const std::string& schema_checked_file, const PipelineContext& ctx);

// CSV text of conflicts: header sampleId,dsId, CR LF row ends, quoting only when needed.
std::string conflict_csv(const util::Json& conflicts);

}  // namespace ds::staging
