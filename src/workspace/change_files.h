#pragma once
// Names of the change files in the staging directory. A template ending in "-{}" takes a
// suffix: the alias alone, or the alias, "|" and the batch number padded to 8 digits.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ds::workspace {

// The template with "{}" replaced by the suffix (pure).
std::string cache_file_name(const std::string& name_template, const std::string& file_alias,
                            std::optional<long long> batch_no);

// That name of a batch below the staging directory.
std::string batch_file_path(const std::string& staging_dir, const std::string& name_template, const std::string& alias,
                            long long batch);

// (alias, batch number) read back from a batched change file's path.
std::pair<std::string, long long> get_alias_and_batch_no_by_cache_file(const std::string& cache_file);

// The batch number alone; a name without one fails as a damaged staging file.
long long batch_of_file(const std::string& path);

// Full paths of the entries of `dir` that belong to the template and alias, sorted:
// "*" takes every alias of the template, an empty alias nothing.
std::vector<std::string> files_by_alias_in(const std::string& dir, const std::string& name_template,
                                           const std::string& file_alias);

}  // namespace ds::workspace
