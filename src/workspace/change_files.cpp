/*
 * Builds change file names from a template, an alias and an optional batch number, and reads the
 * last two back from a path. Writing and parsing must stay in step: the alias follows the last
 * dash, and a bar separates it from the batch. Listing matches names by prefix and relies on the
 * number padding for its order.
 */
#include "workspace/change_files.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>

#include "core/ds_error.h"

namespace fs = std::filesystem;

namespace ds::workspace {

std::string cache_file_name(const std::string& name_template, const std::string& file_alias,
                            std::optional<long long> batch_no) {
    std::string suffix = file_alias;
    if (batch_no) {
        char digits[32];
        // Eight digits is a minimum width, so longer numbers are not cut. With template "x-{}",
        // alias "a" and batch 7 the name is "x-a|00000007".
        std::snprintf(digits, sizeof digits, "%08lld", *batch_no);
        suffix += "|" + std::string(digits);
    }
    std::string name = name_template;
    size_t slot = name.find("{}");
    if (slot != std::string::npos) name.replace(slot, 2, suffix);
    return name;
}

std::string batch_file_path(const std::string& staging_dir, const std::string& name_template, const std::string& alias,
                            long long batch) {
    return staging_dir + "/" + cache_file_name(name_template, alias, batch);
}

std::pair<std::string, long long> get_alias_and_batch_no_by_cache_file(const std::string& cache_file) {
    std::string name = fs::path(cache_file).filename().string();
    std::string suffix = name.substr(name.rfind('-') + 1);  // npos + 1 == 0: the whole name
    size_t bar = suffix.find('|');
    long long batch_no = 0;
    if (bar != std::string::npos) {
        const char* first = suffix.data() + bar + 1;
        const char* last = suffix.data() + suffix.size();
        auto [ptr, ec] = std::from_chars(first, last, batch_no);
        // The digits must fill all the rest of the name: "a|" and "a|7x" are both refused, while
        // "a|00000007" gives "a" and 7.
        if (ec == std::errc() && ptr == last && first != last) return {suffix.substr(0, bar), batch_no};
    }
    throw DsError("变更文件名中没有批次号：" + name);
}

long long batch_of_file(const std::string& path) {
    try {
        return get_alias_and_batch_no_by_cache_file(path).second;
    } catch (const DsError&) {
        // Replaces the parser's message with one that carries the full path and calls the staged
        // file's name abnormal.
        throw DsError("暂存文件名称异常:" + path);
    }
}

std::vector<std::string> files_by_alias_in(const std::string& dir, const std::string& name_template,
                                           const std::string& file_alias) {
    if (file_alias.empty()) return {};
    // For "*" the prefix stops before "jsonl", so "x.jsonl-{}" matches everything starting with
    // "x."; otherwise it runs through the alias and leaves the batch open.
    std::string prefix = file_alias == "*" ? name_template.substr(0, name_template.find("jsonl"))
                                           : cache_file_name(name_template, file_alias, std::nullopt);
    std::vector<std::string> paths;
    // Throws a filesystem error when dir does not exist, so the caller needs it created
    // beforehand.
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (name.starts_with(prefix)) paths.push_back(entry.path().string());
    }
    // Directory order is unspecified; sorting as text puts one alias's batches in numeric order as
    // long as they fit in eight digits.
    std::sort(paths.begin(), paths.end());
    return paths;
}

}  // namespace ds::workspace
