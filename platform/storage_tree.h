#pragma once
// The shared-storage layout of one dataset below <data>/storage/<dsName>:
// raws/, extras/<version>/, sample_files/<version>/sample.jsonl, and for copies
// source_raws/ and source_extras/<version>/.
#include <filesystem>
#include <string>
#include <string_view>

#include "util/json_writer.h"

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

// A released version's directories: the working version's extras (and source extras of a
// copied dataset) move to <version>, and sample_files/<version>/sample.jsonl lists the samples,
// each with attribute.path pointing at its raw file in storage.
void publish_version_storage(const StoragePaths& paths, const std::string& from, const std::string& version,
                             const util::Json& samples);

}  // namespace ds::platform
