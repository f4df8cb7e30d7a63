#pragma once
// The check stage: the sample file cut into chunks, every line checked, each chunk
// written as a schema-checked file.
#include <string>
#include <vector>

#include "staging/sample_pipeline_context.h"

namespace ds::staging {

// Lines per chunk: lines / pc, at most 10000, else rounded up (at least 1).
long long sample_chunk_size(long long line_count, int pc);

// Checks one chunk whose first line is line batch_no + 1 of the file; rewrites its
// schema-checked file and returns the accepted ids. Failures carry the line number.
std::vector<std::string> check_sample_chunk(const std::vector<std::string>& lines, long long batch_no, OperateType op,
                                            const PipelineContext& ctx);

// The whole check stage on pc workers; sets ctx.alias. Fails when no sample is left.
void parallel_check_sample_file(const std::string& sample_file, OperateType op, PipelineContext& ctx);

}  // namespace ds::staging
