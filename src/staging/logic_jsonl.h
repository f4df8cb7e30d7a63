#pragma once
// Rewriting ".jsonl" feature lists (lines with "feat" and/or "ali" archive:offset
// values) so that their archives point into the dataset's storage.
#include <string>
#include <utility>
#include <vector>

#include "staging/logic_file_entries.h"
#include "workspace/staging_journal.h"

namespace ds::staging {

// The raw-data name of an archive: home and shared-zone paths go below "data/".
std::string get_raw_data_name(const std::string& archive_path);

// Writes the rewritten copy of the list at local_path to copy_path and returns the
// existing archives it names, each once, with their raw-data names. On failure an
// earlier copy stays as it was. The copy is written through the run's journal.
std::vector<std::pair<std::string, std::string>> parse_jsonl(const FileEntry& entry, const std::string& local_path,
                                                             const std::string& copy_path,
                                                             const std::string& storage_root,
                                                             workspace::StagingJournal& journal);

}  // namespace ds::staging
