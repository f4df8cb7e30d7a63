#pragma once
// Staging the files of a logic dataset as raw-data records.
#include <optional>
#include <string>
#include <vector>

#include "workspace/staging_journal.h"

namespace ds::staging {

struct LogicStagingContext {
    workspace::StagingJournal* journal = nullptr;  // the run's journal; names the staging directory
    std::string storage_root;                      // where the dataset's raw files lie on shared storage
    std::string ds_env;                            // "prod" rewrites list files, anything else stages them unchanged
    int batch_count = 1;
};

// The storage root of a dataset whose storage directory is ds_path.
std::string logic_storage_root(const std::string& ds_path);

// The number of raw-data batch files: the setting's decimal value, 1 when unset or empty.
int upload_batch_count(const std::optional<std::string>& setting);

// Expands the paths and appends one record per file to the batch files "logic|N".
void stage_logic_paths(const LogicStagingContext& ctx, const std::vector<std::string>& paths,
                       const std::string& target_dir, const std::string& parse_mode);

}  // namespace ds::staging
