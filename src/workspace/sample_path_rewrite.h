#pragma once
#include <string>

#include "util/json_writer.h"
#include "workspace/clone.h"

namespace ds::workspace {

// One line of a downloaded sample file with its attribute.path moved below `cwd`: the part
// of the old path that begins with the dataset name, joined to cwd. Blank lines come back
// unchanged; other lines as JSON (non-ASCII as is) with a line end. Throws on a line that
// is not a JSON object.
std::string rewrite_sample_line(const std::string& line, const std::string& ds_name, const std::string& cwd);

// Rewrites the lines of one sample file of the workspace at root. A file reached through a link
// that leads out of the workspace is left alone; the new content replaces the old in one rename.
// Problems are warnings.
void rewrite_sample_file(const std::string& root, const std::string& file, const std::string& ds_name,
                         const std::string& cwd);

// Points the paths in <dsName>/sample_files/<version>/sample.jsonl below the current
// directory at the downloaded files. Problems are warnings; it never fails the clone.
void change_sample_files_path(const CloneArgs& args, const util::Json& ds);

}  // namespace ds::workspace
