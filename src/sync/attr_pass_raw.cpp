/*
 * Turns each raw-data change file into an md5 change file of the same alias and batch. Added paths
 * are expanded to single files, grouped by file type and reduced to one record per name; then the
 * files are measured and written out as JSON lines. Change files are handled in separate pool
 * tasks that share no records. Lines within one file are applied in order, because later lines can
 * replace or remove what earlier ones added.
 */
#include <filesystem>
#include <fstream>

#include "core/console.h"
#include "core/debug.h"
#include "core/ds_error.h"
#include "core/site_config.h"
#include "core/worker_pool.h"
#include "service/environment.h"
#include "staging/logic_file_entries.h"
#include "sync/attr_pass.h"
#include "sync/file_transfer_worker.h"
#include "sync/json_records.h"
#include "sync/probe/file_attr.h"
#include "sync/probe/file_id.h"
#include "sync/transfer_list.h"
#include "util/atomic_file.h"
#include "util/file_walk.h"
#include "util/py_repr.h"
#include "util/text_trim.h"
#include "workspace/change_files.h"

namespace ds::sync {

namespace {

// Missing members and members that are not strings both read as "", so callers need only one test
// for an absent value.
std::string text_member(const util::Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Records of one file type by raw-data name, in first-insertion order.
struct TypedRecords {
    // The two members must stay in step: index maps each name to its position in records, and
    // names are unique.
    std::vector<util::Json> records;
    std::map<std::string, std::size_t> index;

    // A repeated name replaces the record but keeps its position: putting a, b and a again leaves
    // the new a before b. The name is copied out first because the record is moved afterwards.
    void put(util::Json record) {
        std::string name = record["name"];
        auto [it, inserted] = index.emplace(name, records.size());
        if (inserted) records.push_back(std::move(record));
        else records[it->second] = std::move(record);
    }
    void erase(const std::string& name) {
        auto it = index.find(name);
        if (it == index.end()) throw DsError(util::py_repr_string(name));  // a skipped name must be staged
        records.erase(records.begin() + static_cast<long>(it->second));
        // Removing an element shifts all those behind it, so the positions are rebuilt: after b
        // leaves a, b, c, the index of c must drop from 2 to 1.
        index.clear();
        for (std::size_t i = 0; i < records.size(); ++i) index[records[i]["name"]] = i;
    }
};

// Accepts two shapes: an object gives pairs of key and value, with "" for a value that is not a
// string, and an array gives plain sources. Array elements must be strings, otherwise the
// conversion throws. Any other JSON value expands an empty source list.
staging::FileEntries expand_paths(const util::Json& paths, const std::string& target_path) {
    if (paths.is_object()) {
        std::vector<std::pair<std::string, std::string>> sources;
        for (auto it = paths.begin(); it != paths.end(); ++it)
            sources.emplace_back(it.key(), it.value().is_string() ? it.value().get<std::string>() : "");
        return staging::get_recursion_paths(sources, target_path);
    }
    std::vector<std::string> sources;
    if (paths.is_array())
        for (const auto& p : paths) sources.push_back(p.get<std::string>());
    return staging::get_recursion_paths(sources, target_path);
}

}  // namespace

void parallel_compute_raw_file_attr(const std::string& changes_path, const util::Json& ds_info) {
    std::vector<std::string> files = workspace::files_by_alias_in(changes_path, SiteConfig::RAW_DATA_CHANGE_FILE, "*");
    if (files.empty()) return;
    print_format_log("开始获取文件属性&计算md5,批次数量：" + std::to_string(files.size()));
    std::vector<std::function<int()>> tasks;
    // Each task holds its own copy of the file name and dataset record, so it does not depend on
    // the loop variable. The returned 0 only gives the pool a result type and carries no meaning.
    for (const auto& file : files)
        tasks.push_back([file, ds_info] {
            compute_raw_file_attr(file, ds_info);
            return 0;
        });
    run_in_pool(site_config().PC, tasks);
    debug_log("获取文件属性&计算md5结束");
}

// Changes the records in place and needs a string local_path in each one; the other members it
// reads may be absent.
void get_attr(std::vector<util::Json>& part, const std::string& file_type, const util::Json& ds_info) {
    std::string store_type = text_member(ds_info, "storeType");
    for (auto& record : part) {
        record["fileTypeEnum"] = file_type;
        util::Json attr = get_file_attr(record["local_path"].get<std::string>(), true, true, file_type);
        for (auto it = attr.begin(); it != attr.end(); ++it) record[it.key()] = it.value();
        // Comes after the attributes are copied in, so that the id is computed from the md5
        // measured just now.
        record["id"] = get_file_id(store_type, text_member(record, "md5"));
    }
}

void compute_raw_file_attr(const std::string& change_file, const util::Json& ds_info) {
    try {
        service::set_env_by_idc();
        auto [alias, batch_no] = workspace::get_alias_and_batch_no_by_cache_file(change_file);
        // The map sorts by type name, so this list keeps the order in which types first appear,
        // and the output follows it.
        std::vector<std::string> type_order;
        std::map<std::string, TypedRecords> by_type;
        for (const auto& line : read_json_records(change_file)) {
            if (text_member(line, "event") != "raw_data_add") continue;
            const util::Json params = line.value("params", util::Json::object());
            std::string target_path = util::trim(text_member(params, "target_path"), "/");
            bool force = params.value("force", util::Json(false)).is_boolean() && params["force"].get<bool>();
            std::string file_type = text_member(params, "file_type");
            // A line without its own type takes the dataset's first file type; if there is none
            // either, the type stays empty and forms a group of its own.
            if (file_type.empty()) {
                auto types = ds_info.find("fileType");
                if (types != ds_info.end() && types->is_array() && !types->empty()) file_type = (*types)[0];
            }
            // Must precede the map access below, which creates the entry and would make every type
            // look already known.
            if (!by_type.count(file_type)) type_order.push_back(file_type);
            TypedRecords& typed = by_type[file_type];
            staging::FileEntries expanded = expand_paths(params.value("paths", util::Json()), target_path);
            for (const auto& entry : expanded.entries()) {
                util::Json record = util::Json::object();
                record["local_path"] = entry.local_path;
                record["name"] = entry.name;
                // An entry without a link source is stored as JSON null, not as an empty string.
                record["link_source"] = entry.link_source.empty() ? util::Json() : util::Json(entry.link_source);
                record["overwrite"] = force;
                typed.put(std::move(record));
            }
            // Skips apply after this line's paths are added and act on the whole group of its file
            // type, including names from earlier lines. A later line may add a skipped name again.
            auto skip = params.find("skip_files");
            if (skip != params.end() && skip->is_array())
                for (const auto& name : *skip) typed.erase(name.get<std::string>());
        }
        std::string out_path = util::dir_name(change_file) + "/" +
                               workspace::cache_file_name(SiteConfig::RAW_DATA_MD5_CHANGE_FILE, alias, batch_no);
        std::string text;
        for (const auto& type : type_order) {
            std::vector<util::Json>& records = by_type[type].records;
            // Each partition is measured as a copy and appended at once, so the output runs
            // partition by partition within a type, not in insertion order.
            for (const auto& indices : round_robin_parts(records.size(), partition_count(records.size()))) {
                std::vector<util::Json> part;
                for (std::size_t i : indices) part.push_back(records[i]);
                get_attr(part, type, ds_info);
                for (const auto& record : part) text += util::json_line(record);
            }
        }
        // Written only after every record has been measured, so a failure on the way produces no
        // partial output. A change file without additions still gets an empty result file.
        util::write_file_atomic(out_path, text);
    } catch (const std::exception& failure) {
        // The failure is printed here, in the task where it happened, and then rethrown so that
        // the caller does not take the file as done.
        print_custom_traceback(failure);
        throw;
    }
}

}  // namespace ds::sync
