/*
 * Stages the changes of the add, update and rm commands in a workspace's staging directory. Each
 * command opens a journal, passes its arguments to cmd_check(), stages the files named by its
 * options and commits last. Dataset annotation files first go through check_dataset_file() with
 * the workspace's schema catalogue, and what it returns is staged.
 */
#include "staging/change_commands.h"

#include "core/site_config.h"
#include "service/api.h"
#include "service/cmd_check.h"
#include "service/permission.h"
#include "staging/change_common.h"
#include "staging/input_files.h"
#include "staging/logic_add.h"
#include "staging/schema_catalogue.h"

namespace ds::staging {
namespace {

// A missing member and one that is not a string both give "".
std::string text(const util::Json& ds, const char* key) {
    auto it = ds.find(key);
    return it != ds.end() && it->is_string() ? it->get<std::string>() : "";
}

// base stays an empty object except when a dataset that already has a version is updated.
util::Json dataset_annotation(const workspace::Workspace& ws, const std::string& file, const std::string& event,
                              const util::Json& base = util::Json::object()) {
    SchemaCatalogue catalogue = workspace_catalogue(ws);
    return check_dataset_file(catalogue, text(ws.record, "dataType"), file, event, base);
}

util::Json fresh_record(const workspace::Workspace& ws) {
    // Asks the service for the current record and falls back on the workspace's copy when it
    // returns none.
    auto ds = service::api::get_ds_by_ds_name(text(ws.record, "dsName"));
    return ds ? *ds : ws.record;
}

}  // namespace

// Every change file a command writes goes through one journal: a run killed half-way is
// rolled back by the next command, a run that ends (even by failure) keeps what it staged.
void change_add(const cli::ParsedArgs& args, const workspace::Workspace& ws) {
    workspace::StagingJournal journal(ws.staging_dir);
    write_switch_if_given(args, ws);
    // Asks for "phy_rd_add" on the record's domain and dsId; a refusal throws before the given
    // files are staged.
    service::auth_verify_by_ds_info(ws.record, "rd_add");
    service::cmd_check(text(ws.record, "dsType"), "add", args.values, ws.record);
    if (auto f = args.str("dataset_file")) {
        stage_dataset_annotation(journal, SiteConfig::EVENT_DS_ANN_ADD, dataset_annotation(ws, *f, SiteConfig::ADD));
    }
    if (auto f = args.str("extra_file")) stage_extra_file(ws, journal, *f, SiteConfig::EVENT_EXTRA_DATA_ADD, true);
    if (auto f = args.str("sample_file")) {
        stage_sample_file(ws, journal, ws.record, *f, OperateType::ADD, args.flag("ignore"));
    }
    auto paths = args.list("paths");
    // Paths are used only for a logic dataset; without the options the target directory is "" and
    // the parse mode "scp".
    if (text(ws.record, "dsType") == "logic" && !paths.empty()) {
        logic_add(ws, paths, args.str("target_dir").value_or(""), args.str("parse_mode").value_or("scp"), journal);
    }
    journal.commit();
    // While the workspace is still being created the hint is left out.
    if (!ws.creating) print_push_hint();
}

void change_update(const cli::ParsedArgs& args, const workspace::Workspace& ws) {
    workspace::StagingJournal journal(ws.staging_dir);
    util::Json latest = service::api::get_ds_last_version(text(ws.record, "dsName"), false);
    // A reply that is not an object, or one without a version text, leaves version empty, and no
    // existing annotation is fetched below.
    std::string version = latest.is_object() ? text(latest, "version") : "";
    service::cmd_check(text(ws.record, "dsType"), "update", args.values, ws.record);
    write_switch_if_given(args, ws);
    if (auto f = args.str("dataset_file")) {
        util::Json base = util::Json::object();
        if (!version.empty()) {
            const util::Json id = ws.record.value("dsId", util::Json());
            // The id is passed as text, so a numeric dsId 42 goes out as "42".
            base = service::api::get_ds_ann(id.is_string() ? id.get<std::string>() : util::dump_json(id), version);
            if (!base.is_object()) base = util::Json::object();
        }
        stage_dataset_annotation(journal, SiteConfig::EVENT_DS_ANN_UPDATE,
                                 dataset_annotation(ws, *f, SiteConfig::UPDATE, base));
    }
    if (auto f = args.str("sample_file")) {
        // Update and rm work on a record fetched now, while add uses the one held in the
        // workspace.
        stage_sample_file(ws, journal, fresh_record(ws), *f, OperateType::UPDATE, false);
    }
    journal.commit();
    print_push_hint();
}

void change_rm(const cli::ParsedArgs& args, const workspace::Workspace& ws) {
    workspace::StagingJournal journal(ws.staging_dir);
    // Comes before the staging calls, so an exception from the check leaves nothing staged by this
    // command.
    service::cmd_check(text(ws.record, "dsType"), "rm", args.values, ws.record);
    if (auto f = args.str("dataset_file")) {
        stage_dataset_annotation(journal, SiteConfig::EVENT_DS_ANN_RM, dataset_annotation(ws, *f, SiteConfig::RM));
    }
    if (auto f = args.str("sample_file")) stage_sample_file(ws, journal, fresh_record(ws), *f, OperateType::RM, false);
    if (auto f = args.str("extra_file")) stage_extra_file(ws, journal, *f, SiteConfig::EVENT_EXTRA_DATA_RM, false);
    journal.commit();
    print_push_hint();
}

}  // namespace ds::staging
