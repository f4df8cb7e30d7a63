#pragma once
// Expansion of files, directories and glob patterns into named files.
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ds::staging {

struct FileEntry {
    std::string local_path;   // absolute local path
    std::string name;         // "/"-separated, relative to the target
    std::string link_source;  // symbolic-link directory the file was found below, or empty
};

// Entries by name in first-insertion order; a later file with the same name replaces
// the earlier one in its place.
class FileEntries {
public:
    void put(FileEntry entry);
    const std::vector<FileEntry>& entries() const { return entries_; }
    size_t size() const { return entries_.size(); }

private:
    std::vector<FileEntry> entries_;
    std::unordered_map<std::string, size_t> index_;
};

// Sources as plain paths: a regular file is named by its base name.
FileEntries get_recursion_paths(const std::vector<std::string>& sources, const std::string& target_path);

// Sources as local path -> file name (the form of a raw-data record's paths).
FileEntries get_recursion_paths(const std::vector<std::pair<std::string, std::string>>& sources,
                                const std::string& target_path);

}  // namespace ds::staging
