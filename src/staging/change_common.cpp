/*
 * Shared steps that turn a change command's input into staged change lines. The annotation and
 * extra-data steps append JSON lines to files below the journal's staging directory, while the
 * sample step lends the journal to a pipeline context and runs a check pass before the operation
 * itself. The quality switch is written straight to a path derived from the workspace root,
 * without the journal. No function here commits the journal itself, so that is left to the caller.
 */
#include "staging/change_common.h"

#include <sys/stat.h>

#include "core/console.h"
#include "core/ds_error.h"
#include "core/site_config.h"
#include "service/api.h"
#include "staging/file_utils.h"
#include "staging/quality_switch.h"
#include "staging/sample_pipeline.h"
#include "staging/sample_pipeline_check.h"
#include "staging/sample_pipeline_setup.h"
#include "staging/schema_catalogue.h"
#include "staging/schema_check.h"
#include "util/test_kill_point.h"
#include "workspace/cache_paths.h"

namespace ds::staging {

SchemaCatalogue workspace_catalogue(const workspace::Workspace& ws) {
    // The init-capture calls data_type() once, here, so the lambda keeps no reference to ws.
    return SchemaCatalogue(service::api::get_validate_jsons(), [data_type = ws.data_type()] { return data_type; });
}

void write_switch_if_given(const cli::ParsedArgs& args, const workspace::Workspace& ws) {
    auto value = args.str("data_quality_switch");
    if (!value) return;
    write_data_quality_switch(workspace::get_current_local_data_quality_switch_path(ws.root), *value);
}

void stage_dataset_annotation(workspace::StagingJournal& journal, const std::string& event,
                              const util::Json& annotation) {
    util::Json params = util::Json::object();
    params["annotations"] = annotation;
    util::Json rec = util::Json::object();
    rec["event"] = event;
    rec["params"] = std::move(params);
    journal.append(journal.staging_dir() + "/" + SiteConfig::DS_ANNOTATION_CHANGE_FILE, util::json_line(rec));
}

void stage_extra_file(const workspace::Workspace& ws, workspace::StagingJournal& journal, const std::string& extra_file,
                      const std::string& event, bool require_files) {
    std::vector<util::Json> records = read_file(extra_file);
    // All records are checked before the first append, so a failure thrown here stages no line of
    // this file.
    schema::check_extra_file(workspace_catalogue(ws), records);
    const std::string out = journal.staging_dir() + "/" + SiteConfig::EXTRA_DATA_CHANGE_FILE;
    for (auto& rec : records) {
        util::Json path = rec.value("path", util::Json(""));
        // A path that is not a string becomes its JSON text, but only for stat and the message;
        // local_path below keeps the original value.
        std::string text = path.is_string() ? path.get<std::string>() : util::dump_json(path);
        struct stat st {};
        if (require_files && (::stat(text.c_str(), &st) != 0 || !S_ISREG(st.st_mode))) {
            throw DsError("文件" + text + "不存在");
        }
        // Both assignments replace members of the same name that came with the input line.
        rec["event"] = event;
        rec["local_path"] = path;
        journal.append(out, util::json_line(rec));
    }
}

void stage_sample_file(const workspace::Workspace& ws, workspace::StagingJournal& journal, const util::Json& ds,
                       const std::string& sample_file, OperateType op, bool ignore_conflicts) {
    PipelineContext ctx = workspace_pipeline_context(ws, ds);
    // The context only borrows the journal, and it must be set before ctx is passed on.
    ctx.journal = &journal;
    parallel_check_sample_file(sample_file, op, ctx);
    util::kill_point("sample-checked");
    switch (op) {
        case OperateType::ADD: sample_add(ctx, ignore_conflicts); break;
        case OperateType::UPDATE: sample_update(ctx); break;
        case OperateType::RM: sample_rm(ctx); break;
    }
}

void print_push_hint() { print_log("如需同步至云端，请执行 ds push"); }

}  // namespace ds::staging
