#pragma once
// Paths inside a workspace's .ds_cache. Functions taking local_path take the workspace
// root; an empty one means the workspace of the current directory.
#include <string>
#include <vector>

namespace ds::workspace {

std::string get_current_local_ds_info_path(const std::string& local_path = "");
std::string get_current_local_version_info_path(const std::string& local_path = "");
std::string get_current_local_data_quality_switch_path(const std::string& local_path = "");

// Name of the staging directory in use: the dataset's last formal version as the service
// reports it now, or NON_VERSION. Asks the service on every call.
std::string get_current_local_version(const std::string& local_path = "");

// .ds_cache/changes/<current version>, created with its parents when missing. What a
// killed command left half-done there is rolled back first (staging_journal.h).
std::string get_current_local_changes_path(const std::string& local_path = "");

// Deletes a staging directory as one step: it is renamed away first, so a run killed
// while deleting never leaves half of the staged changes to be pushed again.
void remove_staging_dir(const std::string& changes_path);

}  // namespace ds::workspace
