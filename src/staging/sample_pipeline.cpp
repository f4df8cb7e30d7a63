/*
 * Runs the id stage and then the follow-up step of each change command. The stages hand data on
 * through files in the staging directory, found by ctx.alias, so the check stage must have set the
 * alias before any of these entries is called. Add and update end in the conversion; removal
 * writes its records directly from the checked ids.
 */
#include "staging/sample_pipeline.h"

#include "core/console.h"
#include "core/site_config.h"
#include "staging/sample_id_stage.h"
#include "staging/sample_pipeline_convert.h"
#include "staging/sample_pipeline_lines.h"
#include "util/test_kill_point.h"
#include "workspace/change_files.h"

namespace ds::staging {
namespace {

std::vector<std::string> schema_checked_files(const PipelineContext& ctx) {
    return workspace::files_by_alias_in(ctx.staging_dir, SiteConfig::RAW_DATA_ANNOTATION_SCHEMA_CHECKED_FILE,
                                        ctx.alias);
}

void check_ids(const PipelineContext& ctx, const std::vector<std::string>& files) {
    print_log("校验sample_id...");
    for (const auto& f : files) check_sample_id_exist_file(f, ctx);
}

}  // namespace

void sample_add(const PipelineContext& ctx, bool ignore) {
    auto files = schema_checked_files(ctx);
    if (files.empty()) return;
    if (!ignore_sample(ctx.ds_info)) parallel_register_sample_id(files, ctx, ignore);
    util::kill_point("sample-ids");
    parallel_parsing_file_and_ann(ctx, false);
}

void sample_update(const PipelineContext& ctx) {
    auto files = schema_checked_files(ctx);
    if (!ignore_sample(ctx.ds_info)) check_ids(ctx, files);
    parallel_parsing_file_and_ann(ctx, true);
}

void sample_rm(const PipelineContext& ctx) {
    auto files = schema_checked_files(ctx);
    if (!ignore_sample(ctx.ds_info)) check_ids(ctx, files);
    auto checked = workspace::files_by_alias_in(ctx.staging_dir, SiteConfig::RAW_DATA_ANNOTATION_SAMPLE_ID_CHECKED_FILE,
                                                ctx.alias);
    // An ignored dataset skips check_ids, so the schema-checked files stand in when no
    // sample-id-checked file is found. For other datasets an empty list stays empty and no removal
    // record is written.
    if (checked.empty() && ignore_sample(ctx.ds_info)) checked = files;
    for (const auto& f : checked) {
        std::vector<util::Json> records;
        for (const auto& s : read_json_lines(f)) {
            records.push_back(raw_ann_record(SiteConfig::EVENT_RAW_ANN_RM, util::Json(),
                                             s.value("sample_id", util::Json()), "", "COMMON",
                                             util::Json::array({"all"})));
        }
        // The result file takes the batch number of its source file, so a repeated run replaces it
        // instead of adding to it.
        write_raw_ann_cache(*ctx.journal, records, ctx.alias, workspace::batch_of_file(f));
    }
}

}  // namespace ds::staging
