#pragma once
// Logic-dataset staging for a workspace; used by the change command and by push for the
// workspace's raws directory.
#include <string>
#include <vector>

#include "workspace/staging_journal.h"
#include "workspace/workspace.h"

namespace ds::staging {

// Stages the paths as one run of its own (push stages the workspace's raws this way).
void logic_add(const workspace::Workspace& ws, const std::vector<std::string>& paths, const std::string& target_dir,
               const std::string& parse_mode);

// Stages the paths as part of the change command's run.
void logic_add(const workspace::Workspace& ws, const std::vector<std::string>& paths, const std::string& target_dir,
               const std::string& parse_mode, workspace::StagingJournal& journal);

}  // namespace ds::staging
