/*
 * Turns the command line's search terms into the condition object sent to the search.
 * build_condition runs each option's terms through attr_transform, which calls trans_kv for every
 * term; that splits off the key and takes the value either from the text itself or, after a double
 * colon, from a list file. Both ways use get_val_and_mode to read the match mode from the marks.
 */
#include "search/search_terms.h"

#include "core/ds_error.h"
#include "core/site_config.h"
#include "staging/file_utils.h"

namespace ds::search {

namespace {

bool ends_with(const std::string& text, char c) { return !text.empty() && text.back() == c; }
bool starts_with(const std::string& text, char c) { return !text.empty() && text.front() == c; }

util::Json list_file_values(const std::string& marked_path, std::string& mode) {
    auto [path, path_mode] = get_val_and_mode(marked_path);
    mode = path_mode;
    staging::check_file_paths({path});
    std::vector<std::string> lines = staging::read_lines(path);
    if (lines.empty()) throw DsError("文件内容为空：" + path);
    // The limit depends on the mode, so the marks have to be read before the lines are counted.
    int limit = SiteConfig::MODE_MAX_COUNT().at(mode);
    if (static_cast<long long>(lines.size()) > limit)
        throw DsError("当前匹配模式，最多支持" + std::to_string(limit) + "个关键字, 当前" +
                      std::to_string(lines.size()) + "个,超过阈值");
    util::Json values = util::Json::array();
    for (auto& line : lines) values.push_back(std::move(line));
    return values;
}

}  // namespace

std::pair<std::string, std::string> get_val_and_mode(const std::string& val) {
    // Has to come before the prefix test, as "*v*" also ends with a star. A lone "*" passes both
    // halves and gives an empty FUZZY value.
    if (starts_with(val, '*') && ends_with(val, '*'))
        return {val.size() >= 2 ? val.substr(1, val.size() - 2) : "", SiteConfig::MATCH_MODE_FUZZY};
    if (ends_with(val, '*')) return {val.substr(0, val.size() - 1), SiteConfig::MATCH_MODE_PREFIX};
    if (starts_with(val, '/') && ends_with(val, '/'))
        return {val.size() >= 2 ? val.substr(1, val.size() - 2) : "", SiteConfig::MATCH_MODE_MULTIPLE_REG};
    return {val, SiteConfig::MATCH_MODE_EXACT};
}

Term trans_kv(const std::string& term) {
    // Only the first colon separates, so "time:12:30" gives the key "time" and the value "12:30".
    // A term that starts with a colon has no key and is refused.
    auto colon = term.find(':');
    if (colon == std::string::npos || colon == 0)
        throw DsError(
            "属性[" + term +
            "]格式错误,适用方法见 ds search -h 命令 。 基础示例：language:属性值 或者 language::列表文件路径 ");
    Term out;
    out.key = term.substr(0, colon);
    if (colon + 1 < term.size() && term[colon + 1] == ':') {
        out.value = list_file_values(term.substr(colon + 2), out.mode);
        return out;
    }
    auto [value, mode] = get_val_and_mode(term.substr(colon + 1));
    out.value = value;
    out.mode = mode;
    return out;
}

util::Json attr_transform(const std::vector<std::string>& terms) {
    util::Json map = util::Json::object();
    for (const auto& text : terms) {
        Term term = trans_kv(text);
        // Assignment replaces an earlier entry: after "language:en" and "language:zh" only "zh" is
        // left. Several values for one key need a list file.
        map[term.key] = {{"value", std::move(term.value)}, {"match_mode", term.mode}};
    }
    return map;
}

util::Json build_condition(const cli::ParsedArgs& args) {
    auto terms = [&](const char* name) { return args.list(name); };
    // Built in option order, so a bad term of an earlier option is the one reported.
    util::Json ds_attr = attr_transform(terms("ds_attr"));
    util::Json ds_ann = ann_transform(terms("ds_ann"));
    util::Json raw_attr = attr_transform(terms("raw_attr"));
    util::Json raw_ann = ann_transform(terms("raw_ann"));
    util::Json raw_feat = ann_transform(terms("raw_feat"));
    util::Json condition = util::Json::object();
    condition["ds"] = {{"attribute", ds_attr}, {"annotation", ds_ann}};
    condition["raw_data"] = {
        {"sample_ids", util::Json::array()}, {"attribute", raw_attr}, {"annotation", raw_ann}, {"feature", raw_feat}};
    return condition;
}

}  // namespace ds::search
