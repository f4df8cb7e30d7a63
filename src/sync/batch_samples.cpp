/*
 * Turns a sample file into validated samples grouped by dataset, in three stages that feed each
 * other: parse and check the lines, ask the service which dataset each sample id belongs to, then
 * check the annotations against that dataset's schema. Each stage spreads its work over a worker
 * pool but reads the results in the order they were submitted, so file order survives the
 * parallelism. Between the second and third stage a sample carries an added ds_id field, which is
 * removed again before validation.
 */
#include "sync/batch_samples.h"

#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "core/console.h"
#include "core/ds_error.h"
#include "core/operate_type.h"
#include "core/site_config.h"
#include "core/worker_pool.h"
#include "service/api.h"
#include "service/environment.h"
#include "staging/file_utils.h"
#include "staging/quality_check.h"
#include "staging/quality_format.h"
#include "staging/sample_check.h"
#include "staging/schema_catalogue.h"
#include "staging/schema_check.h"

namespace ds::sync {

namespace {

constexpr std::size_t kLookupSlice = 1000;
constexpr std::size_t kLookupWorkers = 5;
constexpr std::size_t kDebugEvery = 10000;

bool blank(const std::string& line) { return line.find_first_not_of(" \n") == std::string::npos; }

// Strings come back without quotes and other values as JSON text, so a numeric id 42 becomes "42"
// and can match the reply's object keys, which are strings.
std::string text_of(const util::Json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

}  // namespace

std::vector<util::Json> parallel_load_sample_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw DsError("样本文件不存在");
    print_log("并行加载样本文件，并校验样本文件格式...");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(std::move(line));
    int pc = site_config().PC;
    print_log("文件加载完毕，总共:" + std::to_string(lines.size()) + "行，开始校验样本文件格式，并行度：" +
              std::to_string(pc));

    auto catalogue = std::make_shared<staging::SchemaCatalogue>(service::api::get_validate_jsons());
    WorkerPool pool(static_cast<std::size_t>(pc));
    std::vector<util::TaskResult<std::optional<util::Json>>> results;
    results.reserve(lines.size());
    for (const auto& line : lines) {
        // Each task holds a reference into lines, so that vector must not change once tasks are
        // queued. It is declared before the pool and therefore outlives it.
        results.push_back(pool.submit([&line, catalogue]() -> std::optional<util::Json> {
            if (blank(line)) return std::nullopt;
            util::Json sample = staging::to_json(line);
            staging::schema::check_sample_file(*catalogue, sample, "");
            return sample;
        }));
    }
    std::vector<util::Json> samples;
    for (std::size_t i = 0; i < results.size(); ++i) {
        try {
            if (auto sample = results[i].get()) samples.push_back(std::move(*sample));
        } catch (const util::TaskCancelled&) {
            continue;
        } catch (const std::exception& e) {
            throw DsError("样本文件异常,行号:" + std::to_string(i + 1) + "，原因:" + e.what());
        }
        if ((i + 1) % kDebugEvery == 0) debug_log("已解析：" + std::to_string(i + 1));
    }
    return samples;
}

DatasetSamples parallel_get_sample_ds(std::vector<util::Json> samples) {
    print_log("并行校验sample_id是否存在&获取对应数据集信息...");
    std::vector<util::Json> groups;
    groups.reserve(samples.size());
    for (const auto& s : samples)
        groups.push_back({{"sampleId", s.value("sample_id", util::Json())},
                          {"parentSampleId", s.value("parent_sample_id", util::Json())}});
    print_log("查询云端样本id数据,并行度：" + std::to_string(kLookupWorkers));

    std::string base = site_config().HTTP_ADDRESS_MANAGEMENT.value_or("");
    WorkerPool pool(kLookupWorkers);
    std::vector<util::TaskResult<util::Json>> replies;
    // Cuts the ids into requests of at most 1000: 2500 samples give the ranges 0-999, 1000-1999
    // and 2000-2499. The std::min keeps the last range inside the vector, and no samples means no
    // request.
    for (std::size_t start = 0; start < groups.size(); start += kLookupSlice) {
        util::Json slice(
            std::vector<util::Json>(groups.begin() + static_cast<long>(start),
                                    groups.begin() + static_cast<long>(std::min(groups.size(), start + kLookupSlice))));
        replies.push_back(pool.submit([slice = std::move(slice), base]() {
            return service::api::get_ds_id_by_sample_ids({{"dsId", ""}, {"sampleSourceList", slice}}, base);
        }));
    }
    std::map<std::string, std::string> ds_of;
    for (auto& reply : replies) {
        util::Json map = reply.get();
        // A reply that is not an object adds nothing; its sample ids then fail the lookup below
        // unless another reply names them.
        if (!map.is_object()) continue;
        for (const auto& [sample, ds_id] : map.items()) {
            ds_of[sample] = text_of(ds_id);
            if (ds_of.size() % kDebugEvery == 0) debug_log("已解析：" + std::to_string(ds_of.size()));
        }
    }

    debug_log("将样本添加数据集id，并通过数据集id聚合");
    DatasetSamples grouped;
    std::map<std::string, std::size_t> position;
    for (auto& sample : samples) {
        std::string id = text_of(sample.value("sample_id", util::Json()));
        auto found = ds_of.find(id);
        if (found == ds_of.end()) throw DsError("样本id不存在：" + id);
        sample["ds_id"] = found->second;
        // position maps a dataset id to its index in grouped. The size passed in is the index a
        // new group is about to take, and emplace leaves an existing entry alone. Samples of
        // datasets A, B, A thus get indexes 0, 1, 0, which gives A two samples and B one.
        auto [at, added] = position.emplace(found->second, grouped.size());
        if (added) grouped.push_back({found->second, {}});
        grouped[at->second].second.push_back(std::move(sample));
    }
    return grouped;
}

DatasetSamples parallel_check_ds_sample_ann(const DatasetSamples& grouped) {
    int pc = site_config().PC;
    print_log("并行校验样本标注，并行度：" + std::to_string(pc));
    auto catalogue = std::make_shared<staging::SchemaCatalogue>(service::api::get_validate_jsons());
    DatasetSamples kept;
    for (const auto& [ds_id, samples] : grouped) {
        util::Json ds = *service::api::get_ds_by_ds_id(ds_id);
        debug_log("开始校验的数据集:" + ds_id + " ，数据量：" + std::to_string(samples.size()));
        // With this setting, a dataset whose latest version is the temporary one is left out with
        // all its samples. Without it the dataset stays in the batch, where the service can reject
        // it and so end the whole run.
        if (service::getenv("DS_ENV_SKIP_TEMP_VER").value_or("") == "skip") {
            util::Json last = service::api::get_ds_last_version(ds.value("dsName", std::string()), false);
            if (last.is_object() && last.value("version", std::string()) == SiteConfig::TEMP_VERSION) {
                debug_log("启动了跳过临时版本的配置，当前数据集最新版本为临时版本，跳过");
                continue;
            }
        }
        auto schema = staging::schema::get_scheme_json_by_dataset(*catalogue, ds);
        std::string file_type = staging::schema::get_file_type_by_schema(schema->json);
        // The tasks below use rules and samples by reference. rules is declared before the pool
        // and samples belongs to the caller's data, so both outlive the workers; the schema,
        // catalogue and quality context are shared through the lambdas' own pointers.
        staging::SampleRules rules;
        rules.check_line = [catalogue, file_type](const util::Json& s) {
            staging::schema::check_sample_file(*catalogue, s, file_type);
        };
        rules.check_entry = [schema](const util::Json& entry) { staging::schema::check_annotation(*schema, entry); };
        auto quality = std::make_shared<staging::QualityContext>(staging::QualityContext{ds, {}});
        rules.data_quality = [quality](const std::set<std::string>& seen, const std::string& local,
                                       const util::Json& attribute, const util::Json* annotation) {
            return staging::validate_data_quality(seen, local, attribute, annotation, *quality);
        };
        rules.file_format = staging::check_file_format;

        WorkerPool pool(static_cast<std::size_t>(pc));
        std::vector<util::TaskResult<std::optional<util::Json>>> results;
        for (const auto& sample : samples) {
            results.push_back(pool.submit([&sample, &rules, file_type]() {
                util::Json checked = sample;
                // ds_id was added by the grouping step and is not part of the user's sample, so it
                // is taken off before the schema sees it. Working on a copy leaves the grouped
                // input unchanged.
                checked.erase("ds_id");
                // A fresh set for each sample, so workers share no set and one sample's entries do
                // not affect another's.
                std::set<std::string> seen;
                return staging::sample_check(std::move(checked), rules, file_type, seen, OperateType::UPDATE);
            }));
        }
        std::vector<util::Json> valid;
        // An empty result drops that sample alone. An exception from a task is not caught here and
        // ends the check for every dataset.
        for (auto& r : results)
            if (auto checked = r.get()) valid.push_back(std::move(*checked));
        if (!valid.empty()) kept.push_back({ds_id, std::move(valid)});
    }
    if (kept.empty()) throw DsError("有效样本数量为0");
    print_log("样本文件校验结束.");
    return kept;
}

DatasetSamples check_mix_ds_sample_file(const std::string& sample_file_path) {
    return parallel_check_ds_sample_ann(parallel_get_sample_ds(parallel_load_sample_file(sample_file_path)));
}

}  // namespace ds::sync
