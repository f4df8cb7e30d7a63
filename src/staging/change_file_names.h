#pragma once
// Names of batched change files inside a staging directory.
#include <string>
#include <vector>

namespace ds::staging {

// "{}" of the template replaced by alias, "|" and the batch number padded to 8 digits.
std::string batch_file_name(const std::string& name_template, const std::string& alias, long long batch);

// The same name below the staging directory.
std::string batch_file_path(const std::string& staging_dir, const std::string& name_template,
                            const std::string& alias, long long batch);

// The prefix shared by every batch file of the template and alias.
std::string alias_prefix(const std::string& name_template, const std::string& alias);

// Batch number read back from a batch file name (the digits after the last "|").
long long batch_of_file(const std::string& path);

}  // namespace ds::staging

namespace ds::staging {

// Full paths of the staging directory's files of the template and alias, sorted.
std::vector<std::string> alias_files(const std::string& staging_dir, const std::string& name_template,
                                     const std::string& alias);

}  // namespace ds::staging
