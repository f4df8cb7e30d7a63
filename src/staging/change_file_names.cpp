/*
 * Builds and reads the names that tie a staged change file to an alias and a batch number.
 * Building fills the template's placeholder with the alias, a "|" and the padded number; reading
 * back relies on that "|", and listing relies on the alias prefix alone.
 */
#include "staging/change_file_names.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "core/ds_error.h"

namespace ds::staging {

std::string alias_prefix(const std::string& name_template, const std::string& alias) {
    std::string out = name_template;
    // Only the first "{}" is filled; a template without one comes back unchanged.
    size_t k = out.find("{}");
    if (k != std::string::npos) out.replace(k, 2, alias);
    return out;
}

std::string batch_file_name(const std::string& name_template, const std::string& alias, long long batch) {
    char num[32];
    std::snprintf(num, sizeof num, "%08lld", batch);
    // With template "x_{}", alias "a" and batch 12 the name is "x_a|00000012".
    return alias_prefix(name_template, alias + "|" + num);
}

std::string batch_file_path(const std::string& staging_dir, const std::string& name_template,
                            const std::string& alias, long long batch) {
    return staging_dir + "/" + batch_file_name(name_template, alias, batch);
}

long long batch_of_file(const std::string& path) {
    // Searching from the end keeps a "|" inside the alias or directory from being taken as the
    // separator.
    size_t k = path.rfind('|');
    if (k == std::string::npos) throw DsError("暂存文件名称异常:" + path);
    return std::stoll(path.substr(k + 1));
}

}  // namespace ds::staging

namespace ds::staging {

std::vector<std::string> alias_files(const std::string& staging_dir, const std::string& name_template,
                                     const std::string& alias) {
    std::vector<std::string> out;
    // An empty alias would shorten the prefix to the bare template and match files of other
    // aliases.
    if (alias.empty()) return out;
    std::string prefix = alias_prefix(name_template, alias);
    std::error_code ec;
    // With ec a directory that cannot be opened yields no entries instead of throwing, so the
    // result is empty.
    for (const auto& e : std::filesystem::directory_iterator(staging_dir, ec)) {
        std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) == 0) out.push_back(staging_dir + "/" + name);
    }
    // Directory order is unspecified; the zero padding makes text order equal batch order up to
    // 99999999.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace ds::staging
