#pragma once
// Where a file of the pull lands, and how its announcement frame reads.
#include <optional>
#include <string>

namespace ds::sync {

// The local path of a server file: its tail from the first occurrence of the dataset name,
// below cwd. None when the name does not occur or the tail would leave the dataset's
// directory (a ".." part, or a first part other than the dataset name).
std::optional<std::string> get_download_file_name(const std::string& file_name, const std::string& ds_name,
                                                  const std::string& cwd);

struct StartFile {
    std::string name;
    long long size = 0;
};

// "START_FILE:<path>:<digits>"; the path may hold colons. None when the frame does not match.
std::optional<StartFile> parse_start_file(const std::string& frame);

}  // namespace ds::sync
