#pragma once
// Rewriting Kaldi-style ".scp" lists so that their file paths point into the
// dataset's storage.
#include <optional>
#include <string>

#include "staging/logic_file_entries.h"
#include "workspace/staging_journal.h"

namespace ds::staging {

// Position of the last "/data/" in path, or -1.
long get_replace_max_index(const std::string& path);

// path from a list rewritten below the storage root; fails when it cannot be placed
// under a "data" directory.
std::string replace_scp_url(const std::string& path, const std::string& storage_root, const std::string& copy_path,
                            long line_no, const std::string& link_source);

// Writes the rewritten copy of the list at local_path to copy_path and returns the path
// to stage: the copy, the list itself (nothing rewritten or checks switched off), or
// nothing when an earlier run already staged the copy. On failure an earlier copy stays
// as it was. The copy is written through the run's journal.
std::optional<std::string> parse_scp(const FileEntry& entry, const std::string& local_path,
                                     const std::string& copy_path, const std::string& storage_root,
                                     workspace::StagingJournal& journal);

}  // namespace ds::staging
