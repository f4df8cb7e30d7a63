#pragma once
// The shared-storage layout of one dataset below <data>/storage/<dsName>:
// raws/, extras/<version>/, sample_files/<version>/sample.jsonl, and for copies
// source_raws/ and source_extras/<version>/. Releases publish through version_publication.h.
#include <filesystem>
#include <string>
#include <string_view>

namespace ds::platform {

struct StoragePaths {
    std::filesystem::path ds_path;
    std::filesystem::path raws;
    std::filesystem::path extras;        // extras/<version> below it
    std::filesystem::path sample_files;  // sample_files/<version> below it
};

StoragePaths storage_paths(const std::filesystem::path& storage_root, const std::string& ds_name);

// True when the text holds a control character (NUL, line breaks, DEL, ...): never part of a
// name that becomes a path.
bool has_control_characters(std::string_view text);

// A dataset name usable as one directory name (no separators, no dot names, no control
// characters); throws std::invalid_argument otherwise.
void check_storage_name(const std::string& name);

// `relative` resolved below `base`; throws std::invalid_argument when it would leave it
// (absolute paths, "..", empty segments) or holds a control character.
std::filesystem::path contained_path(const std::filesystem::path& base, const std::string& relative);

// Creates raws/, extras/ and sample_files/.
void create_storage_tree(const StoragePaths& paths);

}  // namespace ds::platform
