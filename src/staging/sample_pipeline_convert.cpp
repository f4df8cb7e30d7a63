/*
 * Turns checked samples into raw-data and raw-annotation change records. For each input file a
 * worker reads the samples, asks the platform which of their file names the last version holds,
 * renames files whose content differs, and writes both kinds of record through the journal.
 * Annotation records go to one result file per batch, which is replaced. Raw-data records are
 * appended to partition files shared by all batches, so the parallel entry must remove the old
 * partitions before any worker starts.
 */
#include "staging/sample_pipeline_convert.h"

#include <set>

#include "core/console.h"
#include "core/site_config.h"
#include "core/worker_pool.h"
#include "staging/raw_data_md5.h"
#include "staging/sample_id_stage.h"
#include "staging/sample_pipeline_lines.h"
#include "util/file_walk.h"
#include "util/test_kill_point.h"
#include "util/text_trim.h"
#include "workspace/change_files.h"

namespace ds::staging {
namespace {

constexpr size_t kExistGroup = 1000;

std::string text_of(const util::Json& obj, const char* key) {
    if (!obj.is_object()) return "";
    auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? it->get<std::string>() : "";
}

bool has_local_file(const util::Json& sample) {
    auto it = sample.find("attribute");
    return it != sample.end() && it->is_object() && it->contains("local_file_path");
}

// A target_path of "a/b" and a local file "/data/x.wav" give "sample/a/b/x.wav".
std::string sample_raw_name(const util::Json& attr) {
    std::string dir = util::join_path("sample", util::trim(text_of(attr, "target_path"), "/"));
    return util::join_path(dir, util::base_name(text_of(attr, "local_file_path")));
}

// The trailing slash is needed because callers append the base name directly.
std::string feat_dir(const util::Json& feature) { return "feat/" + text_of(feature, "feat") + "/"; }

}  // namespace

util::Json raw_data_record(const std::string& file_type, const std::string& local_path, const std::string& target_path,
                           const std::string& file_name) {
    util::Json paths = util::Json::object();
    // The single key is the local path and its value the name to store it under;
    // write_raw_data_cache reads this key back to choose the partition.
    paths[local_path] = file_name;
    util::Json params = util::Json::object();
    params["target_path"] = target_path;
    params["force"] = false;
    params["file_type"] = file_type;
    params["paths"] = std::move(paths);
    util::Json rec = util::Json::object();
    rec["event"] = SiteConfig::EVENT_RAW_DATA_ADD;
    rec["params"] = std::move(params);
    return rec;
}

util::Json raw_ann_record(const std::string& event, const util::Json& name, const util::Json& sample_id,
                          const std::string& seg_id, const std::string& annotation_type, util::Json annotations) {
    util::Json params = util::Json::object();
    params["name"] = name;
    params["sample_id"] = sample_id;
    params["seg_id"] = seg_id;
    params["annotation_type"] = annotation_type;
    params["update_raw_data_ann"] = false;
    params["sample_operation"] = true;
    params["annotations"] = std::move(annotations);
    util::Json rec = util::Json::object();
    rec["event"] = event;
    rec["params"] = std::move(params);
    return rec;
}

// Names are built with the same helpers as in convert_samples. The two must stay in step, or a
// name would miss its entry in the exist map and a clash would go unnoticed. Repeats are dropped
// and the order of first appearance is kept.
std::vector<std::string> raw_data_names(const std::vector<util::Json>& samples) {
    std::set<std::string> seen;
    std::vector<std::string> names;
    auto add = [&](std::string n) {
        if (seen.insert(n).second) names.push_back(std::move(n));
    };
    for (const auto& s : samples) {
        if (has_local_file(s)) add(sample_raw_name(s["attribute"]));
        auto f = s.find("feature");
        if (f == s.end() || !f->is_array()) continue;
        for (const auto& feature : *f) add(feat_dir(feature) + util::base_name(text_of(feature, "local_file_path")));
    }
    return names;
}

// If the version holds "sample/a/x.wav" with another digest and the local file's digest is "abc",
// the result is "sample/a/abc_x.wav"; with equal digests the name stays. The digest is requested
// after the lookup succeeds, so a file whose name is new is not hashed here.
std::string rename_raw_data_name(const std::string& name, const std::string& local_path, const ExistRawMap& exist_map,
                                 const std::function<std::string(const std::string&)>& digest_of) {
    auto it = exist_map.find(name);
    if (it == exist_map.end()) return name;
    std::string digest = digest_of(local_path);
    if (it->second == digest) return name;
    return util::dir_name(name) + "/" + digest + "_" + util::base_name(name);
}

ConvertedRecords convert_samples(const std::vector<util::Json>& samples, const ExistRawMap& exist_map,
                                 const std::function<std::string(const std::string&)>& digest_of, bool is_update) {
    ConvertedRecords out;
    // Holds the final names already given a raw-data record. It lasts for one call, so a file used
    // in two batches gets a record from both.
    std::set<std::string> staged;
    const std::string event = is_update ? SiteConfig::EVENT_RAW_ANN_UPDATE : SiteConfig::EVENT_RAW_ANN_ADD;
    for (const auto& s : samples) {
        const util::Json sample_id = s.value("sample_id", util::Json());
        // Stays empty for a sample without a local file, and its annotation records then carry an
        // empty name.
        std::string use_name;
        if (has_local_file(s)) {
            const util::Json& attr = s["attribute"];
            std::string local = text_of(attr, "local_file_path");
            std::string name = sample_raw_name(attr);
            use_name = rename_raw_data_name(name, local, exist_map, digest_of);
            if (staged.insert(use_name).second) {
                // Renaming changes the base name alone, so the directory can be taken from the
                // name before renaming.
                out.raw_data.push_back(raw_data_record(text_of(attr, "file_type"), local, util::dir_name(name),
                                                       util::base_name(use_name)));
            }
        }
        if (auto a = s.find("annotation"); a != s.end() && a->is_array()) {
            for (const auto& entry : *a) {
                std::string seg = text_of(entry, "seg_id");
                // An entry without a string seg_id is recorded as "COMMON", one with a non-empty
                // seg_id as "SAMPLE"; the whole entry is passed on as the annotations.
                out.raw_ann.push_back(
                    raw_ann_record(event, use_name, sample_id, seg, seg.empty() ? "COMMON" : "SAMPLE", entry));
            }
        }
        if (auto f = s.find("feature"); f != s.end() && f->is_array()) {
            for (const auto& feature : *f) {
                std::string local = text_of(feature, "local_file_path");
                std::string target = feat_dir(feature);
                std::string feat_name =
                    rename_raw_data_name(target + util::base_name(local), local, exist_map, digest_of);
                if (staged.insert(feat_name).second) {
                    out.raw_data.push_back(
                        raw_data_record(SiteConfig::FILE_TYPE_FEATURE, local, target, util::base_name(feat_name)));
                }
                // Just these two fields of the feature are carried over, as null where absent. The
                // feat text also fills the seg_id place of the record.
                util::Json ann = util::Json::object();
                ann["feat"] = feature.value("feat", util::Json());
                ann["ark_offset"] = feature.value("ark_offset", util::Json());
                out.raw_ann.push_back(
                    raw_ann_record(event, feat_name, sample_id, text_of(feature, "feat"), "FEAT", std::move(ann)));
            }
        }
    }
    return out;
}

ExistRawMap get_exist_raw_map(const std::vector<util::Json>& samples, const PipelineContext& ctx) {
    ExistRawMap exist;
    // Without a formal version there is nothing to clash with, so the empty map makes every name
    // stay as it is.
    if (ctx.last_version == SiteConfig::NON_VERSION) return exist;
    std::vector<std::string> names = raw_data_names(samples);
    if (names.empty()) return exist;
    // Rounds up, then deals the names out in turn: 2500 names give (2500 + 999) / 1000 = 3 groups
    // of 834, 833 and 833, none above the limit.
    size_t groups = (names.size() + kExistGroup - 1) / kExistGroup;
    std::vector<std::vector<std::string>> dealt(groups);
    for (size_t i = 0; i < names.size(); ++i) dealt[i % groups].push_back(names[i]);
    // A dsId that is not a string is sent as its JSON text, so the number 42 becomes "42".
    const std::string ds_id = text_of(ctx.ds_info, "dsId").empty()
                                  ? util::dump_json(ctx.ds_info.value("dsId", util::Json()))
                                  : text_of(ctx.ds_info, "dsId");
    for (const auto& group : dealt) {
        util::Json found = ctx.platform.check_raw_data_exists(ds_id, ctx.last_version, group);
        // An answer that is not an object adds nothing, and the names of that group are then
        // treated as new.
        if (found.is_object()) {
            for (auto& [k, v] : found.items()) exist[k] = v.is_string() ? v.get<std::string>() : util::dump_json(v);
        }
    }
    return exist;
}

void write_raw_data_cache(workspace::StagingJournal& journal, const std::vector<util::Json>& records,
                          const std::string& alias, int partitions) {
    // Records are gathered by partition first, so one call makes a single append to each file.
    // partitions must be at least 1, as it is also the divisor below.
    std::vector<std::string> blocks(static_cast<size_t>(partitions));
    for (const auto& r : records) {
        const auto& paths = r["params"]["paths"];
        std::string local = paths.empty() ? "" : paths.begin().key();
        // Hashing the local path puts records of the same file into the same partition, whichever
        // batch they come from.
        blocks[static_cast<size_t>(text_md5_number(local) % partitions)] += util::json_line(r);
    }
    for (int i = 0; i < partitions; ++i) {
        journal.append(workspace::batch_file_path(journal.staging_dir(), SiteConfig::RAW_DATA_CHANGE_FILE, alias, i),
                       blocks[static_cast<size_t>(i)]);
    }
}

void write_raw_ann_cache(workspace::StagingJournal& journal, const std::vector<util::Json>& records,
                         const std::string& alias, long long batch) {
    std::string text;
    for (const auto& r : records) text += util::json_line(r);
    journal.replace(
        workspace::batch_file_path(journal.staging_dir(), SiteConfig::RAW_DATA_ANNOTATION_CHANGE_FILE, alias, batch),
        text);
}

void parsing_file_and_ann(const std::string& file, const PipelineContext& ctx, bool is_update) {
    // Must come before get_exist_raw_map, which makes this worker's platform calls.
    if (ctx.platform.worker_setup) ctx.platform.worker_setup();
    long long batch = workspace::batch_of_file(file);
    std::vector<util::Json> samples = read_json_lines(file);
    ExistRawMap exist = get_exist_raw_map(samples, ctx);
    ConvertedRecords rec = convert_samples(
        samples, exist, [&ctx](const std::string& path) { return ctx.digests->get(path); }, is_update);
    if (!rec.raw_data.empty()) write_raw_data_cache(*ctx.journal, rec.raw_data, ctx.alias, ctx.pc);
    util::kill_point("sample-converting");
    if (!rec.raw_ann.empty()) write_raw_ann_cache(*ctx.journal, rec.raw_ann, ctx.alias, batch);
    debug_log("已转换：" + std::to_string(batch + static_cast<long long>(samples.size())));
}

void parallel_parsing_file_and_ann(const PipelineContext& ctx, bool is_update) {
    print_log("并行样本转换...");
    auto files = workspace::files_by_alias_in(ctx.staging_dir, SiteConfig::RAW_DATA_ANNOTATION_SAMPLE_ID_CHECKED_FILE,
                                              ctx.alias);
    // Ignored datasets skip the id stage, so their schema-checked files are converted directly.
    if (files.empty() && ignore_sample(ctx.ds_info)) {
        files = workspace::files_by_alias_in(ctx.staging_dir, SiteConfig::RAW_DATA_ANNOTATION_SCHEMA_CHECKED_FILE,
                                             ctx.alias);
    }
    // Partition files are appended to, so leftovers from an earlier run on the same sample file
    // would double its records.
    for (const auto& old : workspace::files_by_alias_in(ctx.staging_dir, SiteConfig::RAW_DATA_CHANGE_FILE, ctx.alias)) {
        ctx.journal->remove(old);
    }
    size_t next_file = 0;
    std::function<std::optional<std::function<int()>>()> next = [&]() -> std::optional<std::function<int()>> {
        if (next_file >= files.size()) return std::nullopt;
        std::string f = files[next_file++];
        // The file name is copied into the job because next_file moves on before the job need run;
        // ctx is held by reference and must outlive the pool run.
        return [&ctx, f, is_update] {
            parsing_file_and_ann(f, ctx, is_update);
            return 0;
        };
    };
    // The workers' output is in the staged files, so the 0 returned by each job is discarded.
    std::function<void(int&&)> take = [](int&&) {};
    run_ordered<int>(ctx.pc, next, take);
}

}  // namespace ds::staging
