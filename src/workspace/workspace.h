#pragma once
// The workspace a command works on, found once by its handler and passed down through
// staging and push, so no step looks it up again from the process's directory.
#include <optional>
#include <string>

#include "util/json_writer.h"

namespace ds::workspace {

struct Workspace {
    std::string root;         // the directory holding .ds_cache
    std::string staging_dir;  // the staging directory in use
    util::Json record;        // the stored dataset record
    // Where the command's own reports (the list of conflicting sample ids) are written:
    // the working directory, or the new workspace when create stages its files.
    std::string report_dir;
    // Set when create stages and sends the files of the dataset it has just made.
    bool creating = false;
    // The data type create registered the dataset with, when it checked a dataset file.
    std::optional<std::string> created_data_type;

    // The data type of the dataset: the one create registered, else the stored record's.
    std::string data_type() const;
};

// The workspace holding the working directory; fails outside one. The staging directory
// is resolved, so a run killed half-way is rolled back first.
Workspace find_workspace();

// The workspace at root, as create opens the one it has just cloned.
Workspace open_workspace(const std::string& root);

}  // namespace ds::workspace
