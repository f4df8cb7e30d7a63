/*
 * Fills a logic staging context from the workspace record, the server path and the environment,
 * then hands the paths to the staging step. One overload opens and commits its own journal; the
 * other writes into the caller's journal and leaves the commit to it.
 */
#include "staging/logic_add.h"

#include "service/environment.h"
#include "staging/logic_staging.h"
#include "workspace/server_path.h"

namespace ds::staging {

void logic_add(const workspace::Workspace& ws, const std::vector<std::string>& paths, const std::string& target_dir,
               const std::string& parse_mode) {
    workspace::StagingJournal journal(ws.staging_dir);
    logic_add(ws, paths, target_dir, parse_mode, journal);
    // Not reached when staging throws, so a failed run is never committed here.
    journal.commit();
}

void logic_add(const workspace::Workspace& ws, const std::vector<std::string>& paths, const std::string& target_dir,
               const std::string& parse_mode, workspace::StagingJournal& journal) {
    LogicStagingContext ctx;
    ctx.journal = &journal;
    const util::Json& ds = ws.record;
    const util::Json id = ds.value("dsId", util::Json());
    // An id that is not a string is passed as its JSON text, so the number 12 becomes "12".
    util::Json server = workspace::get_ds_server_path(id.is_string() ? id.get<std::string>() : util::dump_json(id));
    ctx.storage_root = logic_storage_root(server.value("dsPath", ""));
    ctx.ds_env = ds.value("env", util::Json("")).is_string() ? ds.value("env", "") : "";
    ctx.batch_count = upload_batch_count(service::getenv("DS_BATCH_UPLOAD"));
    stage_logic_paths(ctx, paths, target_dir, parse_mode);
}

}  // namespace ds::staging
