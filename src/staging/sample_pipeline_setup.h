#pragma once
// The sample pipeline's context for a workspace: schemas from the platform's
// catalogue, quality checks against the stored record, the real platform calls.
#include <string>

#include "staging/sample_pipeline_context.h"
#include "workspace/workspace.h"

namespace ds::staging {

// ds is the dataset record to check against (the workspace's stored one or one fetched
// afresh); the staging directory, quality checks and messages are the workspace's.
PipelineContext workspace_pipeline_context(const workspace::Workspace& ws, const util::Json& ds);

}  // namespace ds::staging
