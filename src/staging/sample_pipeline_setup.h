#pragma once
// The sample pipeline's context for a workspace: schemas from the platform's
// catalogue, quality checks against the stored record, the real platform calls.
#include <string>

#include "staging/sample_pipeline_context.h"

namespace ds::staging {

// ds is the dataset record to check against (stored or fetched afresh); staging_dir
// the staging directory in use; local_path the workspace root.
PipelineContext workspace_pipeline_context(const util::Json& ds, const std::string& staging_dir,
                                           const std::string& local_path);

}  // namespace ds::staging
