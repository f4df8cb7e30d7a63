/*
 * Checks a file of annotation results line by line and then creates one platform task from the
 * totals. Each line is parsed, checked against the schema and passed to the dataset counter. The
 * task is created last, so an exception on the way leaves none behind.
 */
#include "search/annotate_command.h"

#include "core/console.h"
#include "core/ds_error.h"
#include "search/annotation_lines.h"
#include "service/api.h"
#include "staging/file_utils.h"
#include "util/json_parse.h"
#include "util/text_trim.h"

namespace ds::search {

namespace {

constexpr std::size_t kProgressEvery = 1000;

// The parser's own words, without the library's exception tag.
util::Json parse_line(const std::string& text) {
    // The caller trims first, so a line of blanks gets this message too.
    if (text.empty()) throw DsError("Expecting value: line 1 column 1 (char 0)");
    try {
        return util::parse_json(text);
    } catch (const util::Json::parse_error& e) {
        std::string message = e.what();
        auto tag = message.find("] ");
        // The library puts a tag in square brackets before its text; the cut falls just after the
        // first "] ".
        throw DsError(tag == std::string::npos ? message : message.substr(tag + 2));
    }
}

}  // namespace

void annotate(const cli::ParsedArgs& args) {
    std::string file = args.str("file").value_or("");
    std::string comment = args.str("comment").value_or("");
    staging::check_file_paths({file});

    staging::SchemaCatalogue catalogue(service::api::get_validate_jsons());
    auto schema = catalogue.get("sample_normal_audio_");
    if (!schema) throw DsError("平台缺少标注校验规则：sample_normal_audio_");

    DatasetCounter counter([](const util::Json& request) { return service::api::get_ds_id_by_sample_ids(request); });
    long long valid = 0;
    staging::for_each_line(file, [&](std::string_view line, std::size_t number) {
        util::Json sample = parse_line(util::trim(line));
        // A missing member only skips the line with a warning, whereas a schema violation throws.
        if (!check_content(sample, *schema, number)) return;
        counter.add(sample["sample_id"]);
        if (++valid % kProgressEvery == 0) print_log("已经校验" + std::to_string(valid) + "条数据");
    });
    // Ids of the last partial batch are still pending; without this their datasets would be
    // missing from the count sent below.
    counter.flush();
    if (valid == 0) {
        error_log("有效标注为0");
        return;
    }
    service::api::create_annotate_task(static_cast<long long>(counter.datasets()), valid, comment, file);
    print_log("众标任务创建结束,请到页面查看任务");
}

}  // namespace ds::search
