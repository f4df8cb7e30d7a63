#pragma once
// A released version's directories, made all at once or not at all. The sample list is
// written below a temporary name first; then the working version's directories take the
// version's name. Until keep() is called, the destructor puts every directory back where it
// was, so a release that fails at any step (storage or database) leaves storage unchanged.
#include <filesystem>
#include <string>
#include <vector>

#include "storage_tree.h"
#include "util/json_writer.h"

namespace ds::platform {

class VersionPublication {
public:
    // Nothing is touched yet; throws std::invalid_argument for a version that is no directory name.
    VersionPublication(StoragePaths paths, std::string from, std::string version);
    ~VersionPublication();
    VersionPublication(const VersionPublication&) = delete;
    VersionPublication& operator=(const VersionPublication&) = delete;

    // Writes sample_files/.publishing-<version>/sample.jsonl, each sample with attribute.path
    // pointing at its raw file; throws when a sample's name would leave raws/.
    void write_samples(const util::Json& samples);
    // extras/<from> (and source_extras/<from> of a copied dataset) become <version>, the
    // written sample list becomes sample_files/<version>. Throws, with nothing moved, when a
    // target already exists or a rename fails.
    void move_into_place();
    // The release is committed: the directories stay where they are.
    void keep() { kept_ = true; }

private:
    struct Step {
        std::filesystem::path from;  // empty: `to` was created empty
        std::filesystem::path to;
    };
    void undo() noexcept;

    StoragePaths paths_;
    std::string from_;
    std::string version_;
    std::filesystem::path staging_;
    std::vector<Step> done_;
    bool kept_ = false;
};

}  // namespace ds::platform
