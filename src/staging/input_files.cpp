/*
 * Turns a dataset file into a checked annotation. The path check comes first, then the first line
 * is parsed and laid over the merge base, and the merged result, not the file alone, goes to the
 * schema check.
 */
#include "staging/input_files.h"

#include <filesystem>
#include <fstream>

#include "core/ds_error.h"
#include "core/site_config.h"
#include "staging/file_utils.h"
#include "staging/schema_check.h"

namespace ds::staging {
namespace {

// Only the first line counts; a dataset file may go on with anything.
std::string first_line(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    // Stops at CR as well as LF; an empty file gives an empty string, which to_json then rejects.
    for (char c; in.get(c) && c != '\n' && c != '\r';) line += c;
    return line;
}

}  // namespace

util::Json check_dataset_file(const SchemaCatalogue& catalogue, const std::string& data_type, const std::string& path,
                              const std::string& event, const util::Json& merge_base) {
    check_file_paths({path});
    util::Json annotation = merge_base.is_object() ? merge_base : util::Json::object();
    util::Json file = to_json(first_line(path), std::filesystem::path(path).filename().string());
    // The merge is one level deep: base {"a":{"x":1}} with file {"a":{"y":2}} gives {"a":{"y":2}}.
    for (auto it = file.begin(); it != file.end(); ++it) annotation[it.key()] = it.value();
    // Tested after the merge, so the base may supply the type.
    if (!annotation.contains("type")) throw DsError("数据集标注必须有type标注");
    std::string tag;
    const auto& type = annotation["type"];
    // The tag is looked up only when the first listed type is text; otherwise it stays empty.
    if (type.is_array() && !type.empty() && type[0] == SiteConfig::FILE_TYPE_TEXT) {
        const util::Json* value = path_get(annotation, "text.tag");
        if (value && value->is_string()) tag = value->get<std::string>();
    }
    return schema::check_dataset_file(catalogue, data_type, annotation, event, tag);
}

}  // namespace ds::staging
