#pragma once
// The sample pipeline after the check stage, one entry per change command.
#include "staging/sample_pipeline_context.h"

namespace ds::staging {

// Registers the new ids (conflicts listed and skipped when ignore is set) and converts.
void sample_add(const PipelineContext& ctx, bool ignore);

// Checks that the ids exist and converts with update events.
void sample_update(const PipelineContext& ctx);

// Checks that the ids exist and writes one removal record per sample.
void sample_rm(const PipelineContext& ctx);

}  // namespace ds::staging
