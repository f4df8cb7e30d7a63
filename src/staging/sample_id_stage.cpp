/*
 * Takes schema-checked batch files through the platform's sample-id step and writes the samples to
 * id-checked files with the same batch number. Registration leaves out samples whose ids the
 * platform reports as conflicts and returns those conflicts; the existence check passes samples on
 * unfiltered. parallel_register_sample_id runs registration over many files, merges the conflicts,
 * and then either fails or writes them to a CSV report. Both steps can skip the platform calls,
 * yet still write their output file.
 */
#include "staging/sample_id_stage.h"

#include <ctime>
#include <filesystem>

#include "core/console.h"
#include "core/debug.h"
#include "core/ds_error.h"
#include "core/site_config.h"
#include "core/worker_pool.h"
#include "staging/sample_pipeline_lines.h"
#include "util/atomic_file.h"
#include "workspace/change_files.h"

namespace ds::staging {
namespace {

constexpr size_t kRegisterGroup = 500;
constexpr size_t kCheckGroup = 1000;

// Strings come back without quotes, other values as JSON text, so the id 7 and the id "7" compare
// as equal.
std::string value_text(const util::Json& v) { return v.is_string() ? v.get<std::string>() : util::dump_json(v); }

// Fields holding a comma, quote or line break are quoted, with inner quotes doubled: a"b becomes
// "a""b".
std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string id_checked_path(const std::string& schema_checked_file, const PipelineContext& ctx) {
    return workspace::batch_file_path(ctx.staging_dir, SiteConfig::RAW_DATA_ANNOTATION_SAMPLE_ID_CHECKED_FILE,
                                      ctx.alias, workspace::batch_of_file(schema_checked_file));
}

// Which kind of skip applies, if any; prints its notice.
bool skip_platform(const PipelineContext& ctx, bool registering) {
    // The setting takes precedence over the dataset's org and is announced in the normal log only
    // when registering; otherwise the notice goes to the debug log.
    if (ctx.platform.setting("DS_ENV_SKIP_REGISTER") == "skip") {
        if (registering) {
            print_log("配置了[DS_ENV_SKIP_REGISTER],跳过样本id注册");
        } else {
            debug_log("跳过样本id注册");
        }
        return true;
    }
    if (ctx.ds_info.value("org", util::Json()) == "kelmor") {
        warn_log("非norvane组跳过样本id注册");
        return true;
    }
    return false;
}

std::string local_stamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d_%H%M%S", &tm);
    return buf;
}

}  // namespace

// True only when the annotation types include "text" and the text tag is "mt" or "nlu"; missing or
// oddly shaped fields count as no.
bool ignore_sample(const util::Json& ds_info) {
    const util::Json ann = ds_info.value("annotation", util::Json::object());
    if (!ann.is_object()) return false;
    const util::Json types = ann.value("type", util::Json::array());
    bool text = false;
    if (types.is_array()) {
        for (const auto& t : types) text = text || t == "text";
    }
    if (!text || !ann.contains("text") || !ann["text"].is_object()) return false;
    const util::Json tag = ann["text"].value("tag", util::Json());
    if (tag != "mt" && tag != "nlu") return false;
    print_log("当前为文本数据集，且tag为[" + tag.get<std::string>() + "]。跳过样本id操作");
    return true;
}

util::Json sample_sources(const util::Json& ds_id, const std::vector<util::Json>& samples, size_t begin, size_t end) {
    util::Json list = util::Json::array();
    // end may lie past the last sample, so callers can step in fixed groups: 1200 samples in
    // groups of 500 give 500, 500 and 200.
    for (size_t i = begin; i < end && i < samples.size(); ++i) {
        const auto& s = samples[i];
        util::Json src = util::Json::object();
        // An absent id is sent as null, not left out.
        src["sampleId"] = s.value("sample_id", util::Json());
        src["parentSampleId"] = s.value("parent_sample_id", util::Json());
        src["dsId"] = ds_id;
        list.push_back(std::move(src));
    }
    util::Json body = util::Json::object();
    body["dsId"] = ds_id;
    body["sampleSourceList"] = std::move(list);
    return body;
}

util::Json register_sample_id_file(const std::string& file, const PipelineContext& ctx) {
    if (ctx.platform.worker_setup) ctx.platform.worker_setup();
    std::vector<util::Json> samples = read_json_lines(file);
    util::Json conflicts = util::Json::array();
    const util::Json ds_id = ctx.ds_info.value("dsId", util::Json());
    // When the platform is skipped, conflicts stays empty and all samples are written out.
    if (!skip_platform(ctx, true)) {
        for (size_t i = 0; i < samples.size(); i += kRegisterGroup) {
            util::Json found = ctx.platform.register_sample_id(sample_sources(ds_id, samples, i, i + kRegisterGroup));
            if (found.is_array()) {
                for (auto& c : found) conflicts.push_back(std::move(c));
            }
        }
    }
    // Ids are compared in text form, so a conflict reported as a string still matches a numeric
    // sample_id.
    std::set<std::string> taken;
    for (const auto& c : conflicts) taken.insert(value_text(c.value("sampleId", util::Json(""))));
    std::string text;
    for (const auto& s : samples) {
        if (!taken.count(value_text(s.value("sample_id", util::Json(""))))) text += util::json_line(s);
    }
    // The file is written even when conflicts were found, before the caller decides whether they
    // are fatal.
    ctx.journal->replace(id_checked_path(file, ctx), text);
    debug_log("已注册：" + std::to_string(workspace::batch_of_file(file) + static_cast<long long>(samples.size())));
    return conflicts;
}

void parallel_register_sample_id(const std::vector<std::string>& files, const PipelineContext& ctx, bool ignore) {
    print_log("并行注册sample_id...");
    util::Json conflicts = util::Json::array();
    size_t next_file = 0;
    std::function<std::optional<std::function<util::Json()>>()> next =
        [&]() -> std::optional<std::function<util::Json()>> {
        // An empty result tells the runner that no files are left.
        if (next_file >= files.size()) return std::nullopt;
        std::string f = files[next_file++];
        // The file name is captured by value because f ends with this call, before the job need
        // have run; ctx outlives the run.
        return [&ctx, f] {
            try {
                return register_sample_id_file(f, ctx);
            } catch (const std::exception& e) {
                // The trace is printed where the exception is caught, then the same exception goes
                // on to the runner.
                if (is_debug()) print_custom_traceback(e);
                throw;
            }
        };
    };
    std::function<void(util::Json &&)> take = [&](util::Json&& found) {
        for (auto& c : found) conflicts.push_back(std::move(c));
    };
    run_ordered<util::Json>(2, next, take);
    if (conflicts.empty()) return;
    // Judged only after the files have been processed, so the id-checked files already exist when
    // this fails. The message names just the first conflict.
    if (!ignore) {
        throw DsError("样本ID已经被注册：样本ID=" + value_text(conflicts[0].value("sampleId", util::Json(""))) +
                      "，数据集ID=" + value_text(conflicts[0].value("dsId", util::Json(""))) +
                      "，若需跳过冲突sample_id并获取完整sample_id列表，可添加参数--ignore。");
    }
    // With ignore set, the conflicting samples have already been left out of the output, so only
    // the report remains to be made.
    print_log("样本文件中发现 " + std::to_string(conflicts.size()) + " 个已注册至其他数据集的 sample_id");
    std::string path = (std::filesystem::path(ctx.report_dir) / ("dup_sample_id_" + local_stamp() + ".csv")).string();
    try {
        util::write_file_atomic(path, conflict_csv(conflicts));
    } catch (const std::runtime_error& e) {
        throw DsError(std::string("文件写入失败:") + e.what());
    }
    print_log("异常样本id列表文件路径：" + path);
}

void check_sample_id_exist_file(const std::string& file, const PipelineContext& ctx) {
    std::vector<util::Json> samples = read_json_lines(file);
    if (!skip_platform(ctx, false)) {
        const util::Json ds_id = ctx.ds_info.value("dsId", util::Json());
        for (size_t i = 0; i < samples.size(); i += kCheckGroup) {
            // No result is looked at, so only an exception from this call keeps the file's samples
            // from being passed on.
            ctx.platform.check_sample_id_exist(sample_sources(ds_id, samples, i, i + kCheckGroup));
        }
    }
    // The text is built after the last group has been checked, so an exception in any group leaves
    // nothing appended for this file.
    std::string text;
    for (const auto& s : samples) text += util::json_line(s);
    ctx.journal->append(id_checked_path(file, ctx), text);
    debug_log("已校验：" + std::to_string(workspace::batch_of_file(file) + static_cast<long long>(samples.size())));
}

// Rows end in CRLF, the header included, and a conflict lacking a field gets an empty column.
std::string conflict_csv(const util::Json& conflicts) {
    std::string out = "sampleId,dsId\r\n";
    for (const auto& c : conflicts) {
        out += csv_field(value_text(c.value("sampleId", util::Json(""))));
        out += ",";
        out += csv_field(value_text(c.value("dsId", util::Json(""))));
        out += "\r\n";
    }
    return out;
}

}  // namespace ds::staging
