/*
 * Turns the files and folders given for a logic dataset into raw-data records, one JSON line per
 * staged file. stage_logic_paths checks that the paths exist, expands them and, when the
 * environment is "prod", swaps .scp or .jsonl lists for rewritten copies under the staging
 * directory. Records gather in memory, one text per batch, and go to the run's journal at the end,
 * so a list that fails to parse leaves no record from this call.
 */
#include "staging/logic_staging.h"

#include <sys/stat.h>

#include <cctype>

#include "core/console.h"
#include "core/ds_error.h"
#include "core/site_config.h"
#include "staging/logic_file_entries.h"
#include "staging/logic_jsonl.h"
#include "staging/logic_scp.h"
#include "staging/raw_data_md5.h"
#include "util/file_walk.h"
#include "util/json_writer.h"
#include "util/text_trim.h"
#include "workspace/change_files.h"

namespace ds::staging {
namespace {

const std::string kSharedZone = "/public/share/shrzone001";

bool ends_with(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void check_paths_exist(const std::vector<std::string>& paths) {
    for (const auto& p : paths) {
        struct stat st {};
        if (::stat(util::trim(p, "*").c_str(), &st) != 0) {
            throw DsError("文件/文件夹不存在，请校验路径是否正确：" + p);
        }
    }
}

// The file lands in target_dir/name_dir under its own base name; slashes at either end of the
// target path are trimmed.
std::string logic_record(const std::string& target_dir, const std::string& name_dir, const std::string& local) {
    util::Json paths = util::Json::object();
    paths[local] = util::base_name(local);
    util::Json params = util::Json::object();
    params["target_path"] = util::trim(util::join_path(target_dir, name_dir), "/");
    params["force"] = true;
    params["file_type"] = SiteConfig::FILE_TYPE_ORIGIN;
    params["paths"] = std::move(paths);
    util::Json rec = util::Json::object();
    rec["event"] = SiteConfig::EVENT_RAW_DATA_ADD;
    rec["params"] = std::move(params);
    return util::json_line(rec);
}

}  // namespace

std::string logic_storage_root(const std::string& ds_path) {
    std::string root = util::join_path(ds_path, "raws");
    // Paths in the shared zone lose its prefix: /public/share/shrzone001/x yields /x/raws. Other
    // paths keep their full form.
    if (root.rfind(kSharedZone, 0) == 0) root.erase(0, kSharedZone.size());
    return root;
}

int upload_batch_count(const std::optional<std::string>& setting) {
    if (!setting || setting->empty()) return 1;
    const std::string& v = *setting;
    // At most eight digits pass, so the stoi calls below cannot overflow: "12" gives 12, while
    // "0", "-1" and "1.5" fail.
    bool digits = v.size() < 9;
    for (char c : v) digits = digits && std::isdigit(static_cast<unsigned char>(c));
    if (!digits || std::stoi(v) < 1) throw DsError("DS_BATCH_UPLOAD必须是正整数，当前值：" + v);
    return std::stoi(v);
}

void stage_logic_paths(const LogicStagingContext& ctx, const std::vector<std::string>& paths,
                       const std::string& target_dir, const std::string& parse_mode) {
    check_paths_exist(paths);
    print_log("递归获取所有文件...");
    FileEntries entries = get_recursion_paths(paths, "");
    print_log("获取文件结束,共" + std::to_string(entries.size()) + "个");

    workspace::StagingJournal& journal = *ctx.journal;
    const std::string& staging_dir = journal.staging_dir();
    const int n = ctx.batch_count;
    std::vector<std::string> batches(static_cast<size_t>(n));
    auto add = [&](const std::string& name_dir, const std::string& local) {
        // The digest of the local path picks the batch, so a path keeps its batch as long as n
        // stays the same; digest 4095 with n = 4 goes to batch 3. n must be at least 1.
        batches[static_cast<size_t>(text_md5_number(local) % n)] += logic_record(target_dir, name_dir, local);
    };
    for (const auto& e : entries.entries()) {
        std::optional<std::string> to_stage = e.local_path;
        if (ctx.ds_env == "prod") {
            if (parse_mode == "scp" && ends_with(*to_stage, ".scp")) {
                to_stage = parse_scp(e, e.local_path, util::join_path(staging_dir, "scp/" + e.name), ctx.storage_root,
                                     journal);
            } else if (parse_mode == "jsonl" && ends_with(*to_stage, ".jsonl")) {
                std::string copy = util::join_path(staging_dir, "jsonl/" + e.name);
                // Archives reported for the list get records of their own, next to the record of
                // the rewritten list.
                for (const auto& [archive, archive_name] :
                     parse_jsonl(e, e.local_path, copy, ctx.storage_root, journal)) {
                    add(util::dir_name(archive_name), archive);
                }
                to_stage = copy;
            }
            // Nothing to stage means an earlier run already staged the copy, so no second record
            // is made.
            if (!to_stage) continue;
        }
        add(util::dir_name(e.name), *to_stage);
    }
    // Records reach the files only once every list has been handled.
    for (int i = 0; i < n; ++i) {
        journal.append(workspace::batch_file_path(staging_dir, SiteConfig::RAW_DATA_CHANGE_FILE, "logic", i),
                       batches[static_cast<size_t>(i)]);
    }
}

}  // namespace ds::staging
