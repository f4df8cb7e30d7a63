/*
 * Splits the sample file into chunks of consecutive lines, checks them on a worker pool and stages
 * the accepted lines, one file per chunk, numbered by the chunk's line offset. A worker finds ids
 * repeated inside its own chunk; the collecting callback finds those repeated across chunks, which
 * are reported after the pool has finished. The alias must be set before the pool starts, because
 * the workers build their output paths from it.
 */
#include "staging/sample_pipeline_check.h"

#include <sys/stat.h>

#include <unordered_map>

#include "core/console.h"
#include "core/debug.h"
#include "core/ds_error.h"
#include "core/site_config.h"
#include "core/worker_pool.h"
#include "staging/raw_data_md5.h"
#include "staging/sample_pipeline_lines.h"
#include "util/json_parse.h"
#include "util/text_trim.h"
#include "workspace/change_files.h"

namespace ds::staging {
namespace {

const std::string kDuplicateId = "样本文件中存在重复sample_id：";
const std::string kDuplicateTail = "，请确保所有sample_id唯一。";

util::Json line_object(const std::string& line) {
    std::string text = util::trim(line);
    util::Json obj = util::parse_json_or_discarded(text);
    if (obj.is_discarded() || !obj.is_object()) throw DsError("json转换失败  内容:" + text);
    return obj;
}

// String ids are taken bare and other values as their JSON text, so the number 7 and the string
// "7" count as the same id.
std::string id_text(const util::Json& sample) {
    auto it = sample.find("sample_id");
    if (it == sample.end()) return "";
    return it->is_string() ? it->get<std::string>() : util::dump_json(*it);
}

}  // namespace

// With pc 4, 25 lines give (25 + 3) / 4 = 7, so the chunks hold 7, 7, 7 and 4 lines; 50000 lines
// exceed 40000 and give five chunks of 10000. The floor of 1 matters for an empty file, since a
// chunk size of 0 would stop the reading loop before it reads a line.
long long sample_chunk_size(long long line_count, int pc) {
    if (pc < 1) pc = 1;
    if (line_count > 10000LL * pc) return 10000;
    long long size = (line_count + pc - 1) / pc;
    return size < 1 ? 1 : size;
}

std::vector<std::string> check_sample_chunk(const std::vector<std::string>& lines, long long batch_no, OperateType op,
                                            const PipelineContext& ctx) {
    std::string out_path = workspace::batch_file_path(
        ctx.staging_dir, SiteConfig::RAW_DATA_ANNOTATION_SCHEMA_CHECKED_FILE, ctx.alias, batch_no);
    std::string out;  // the chunk's schema-checked file, put in place whole
    std::set<std::string> seen;
    std::set<std::string> ids_seen;
    std::vector<std::string> ids;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Blank lines are skipped but still advance i, which keeps the reported line numbers in
        // step with the file.
        if (util::trim_view(lines[i], " \r\n").empty()) continue;
        try {
            util::Json sample = line_object(lines[i]);
            std::optional<util::Json> checked;
            if (op == OperateType::RM) {
                ctx.rules.check_line(sample);
                checked = util::Json::object({{"sample_id", sample["sample_id"]}});
            } else {
                checked = sample_check(std::move(sample), ctx.rules, ctx.ds_file_type, seen, op);
                // An empty result drops the sample without failing the chunk, as does an id
                // containing a space below.
                if (!checked) continue;
            }
            std::string id = id_text(*checked);
            if (id.find(' ') != std::string::npos) {
                warn_log("校验失败: sample_id 格式非法。Value: " + id + "。 原因: 包含空格。");
                continue;
            }
            if (!ids_seen.insert(id).second) throw DsError(kDuplicateId + id + kDuplicateTail);
            ids.push_back(id);
            out += util::json_line(*checked);
        } catch (const std::exception& e) {
            if (is_debug()) print_custom_traceback(e);
            // The lines checked before the failing one stay staged.
            ctx.journal->replace(out_path, out);
            throw DsError("样本文件异常，行号：" + std::to_string(batch_no + static_cast<long long>(i) + 1) +
                          "，错误消息：" + e.what());
        }
    }
    ctx.journal->replace(out_path, out);
    debug_log("已处理：" + std::to_string(batch_no + static_cast<long long>(lines.size())));
    return ids;
}

void parallel_check_sample_file(const std::string& sample_file, OperateType op, PipelineContext& ctx) {
    struct stat st {};
    if (::stat(sample_file.c_str(), &st) != 0) throw DsError("样本文件不存在");
    print_log("并行校验样本文件内容...");
    ctx.alias = file_md5(sample_file);
    site_config().SAMPLE_FILE_ALIAS = ctx.alias;
    // The count uses the same line reader as the chunking below, so both agree on what a line is.
    long long count = count_text_lines(sample_file);
    long long chunk = sample_chunk_size(count, ctx.pc);
    debug_log("开始拆分文件，总行数：" + std::to_string(count) + " ,并行度：" + std::to_string(ctx.pc) +
              ",每个文件行数：" + std::to_string(chunk));

    LineReader reader(sample_file);
    long long offset = 0;
    const PipelineContext& shared = ctx;
    // Reads one chunk per call, so the file is not loaded as a whole up front. It changes reader
    // and offset without a lock and so relies on calls not overlapping.
    std::function<std::optional<std::function<std::vector<std::string>()>>()> next =
        [&]() -> std::optional<std::function<std::vector<std::string>()>> {
        std::vector<std::string> lines;
        std::string line;
        while (static_cast<long long>(lines.size()) < chunk && reader.next(line)) lines.push_back(line);
        if (lines.empty()) return std::nullopt;
        // The offset is copied before it moves on, giving each job its own start: 0, 7, 14 and 21
        // in the 25-line case.
        long long batch = offset;
        offset += static_cast<long long>(lines.size());
        return [&shared, op, batch, lines = std::move(lines)] { return check_sample_chunk(lines, batch, op, shared); };
    };

    // Each id remembers the chunk it was first accepted in, for the test across chunks.
    std::unordered_map<std::string, long long> first_chunk;
    std::optional<std::string> repeated;
    size_t total = 0;
    long long chunk_index = 0;
    std::vector<std::string> empty;
    std::function<void(std::vector<std::string> &&)> take = [&](std::vector<std::string>&& ids) {
        for (auto& id : op == OperateType::RM ? empty : ids) {
            // The id may be moved from even when the insertion fails, so the repeat is read from
            // the map's key and not from id.
            auto [it, fresh] = first_chunk.emplace(std::move(id), chunk_index);
            if (!fresh && it->second != chunk_index && !repeated) repeated = it->first;
        }
        // Counts the ids of removals too, although the loop above passes over them, because the
        // test for an empty result below applies to every operation.
        total += ids.size();
        ++chunk_index;
    };
    run_ordered<std::vector<std::string>>(ctx.pc, next, take);

    if (op != OperateType::RM && repeated) throw DsError(kDuplicateId + *repeated + kDuplicateTail);
    if (total == 0) throw DsError("有效样本数量为0");
    print_log("样本文件校验成功.样本数量：" + std::to_string(total));
}

}  // namespace ds::staging
