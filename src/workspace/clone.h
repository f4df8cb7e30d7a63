#pragma once
// Making a workspace for a dataset that exists on the platform: linked to the shared
// storage, copied from it, or downloaded.
#include <functional>
#include <optional>
#include <string>

#include "cli/parsed_args.h"
#include "util/json_writer.h"

namespace ds::workspace {

struct CloneArgs {
    std::string name;                       // full dataset name
    std::optional<std::string> clone_file;  // copy instead of link: "*", "/" or a path below raws
    std::optional<std::string> version;     // version to download
    bool hard_download = false;
    bool change_file_path = false;
    util::Json ver;  // set by clone: the record of the version being cloned (null: none)
};

// The clone arguments of the command line (empty texts count as not given).
CloneArgs clone_args_from(const cli::ParsedArgs& args);

// Downloads the files of a version into the workspace below the current directory.
using FilePull = std::function<void(const std::string& version, const util::Json& ds)>;

// The clone command, and the second half of create (is_create: always linked, no mount test,
// so create passes no pull).
void clone(CloneArgs& args, const FilePull& pull, bool is_create = false);

// The clone by download.
void hard_download_logic(CloneArgs& args, const util::Json& ds, const FilePull& pull);

}  // namespace ds::workspace
