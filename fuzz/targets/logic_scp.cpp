// The scp list rewriter over an arbitrary list: it writes the rewritten copy or fails
// with DsError, leaving no copy behind. The first byte chooses whether the list was found
// below a symbolic link.
#include <filesystem>

#include "core/ds_error.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/scratch_dir.h"
#include "staging/logic_scp.h"
#include "workspace/staging_journal.h"

namespace ds::fuzz {
namespace {

// A link in the scratch directory to a "data" directory next to it.
std::string link_source() {
    const std::string link = scratch_dir() + "/linked";
    std::error_code ec;
    if (!std::filesystem::is_symlink(link, ec)) {
        std::filesystem::create_directories(scratch_dir() + "/store/data", ec);
        std::filesystem::create_directory_symlink(scratch_dir() + "/store", link, ec);
    }
    return link;
}

}  // namespace

int fuzz_logic_scp(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    staging::FileEntry entry;
    entry.link_source = data[0] & 1 ? link_source() : "";
    entry.local_path = write_scratch_file("list.scp", data + 1, size - 1);
    entry.name = "lists/list.scp";
    const std::string copy = scratch_dir() + "/staged/list.scp";
    std::filesystem::create_directories(scratch_dir() + "/staged");
    {
        workspace::StagingJournal journal(scratch_dir() + "/staged");  // commits at the end of the block
        try {
            auto staged = staging::parse_scp(entry, entry.local_path, copy, "/storage/dataset", journal);
            expect(staged.has_value(), "a first run staged nothing");
        } catch (const DsError&) {
            expect(!std::filesystem::exists(copy), "a failed rewrite left its copy");
        }
    }
    std::filesystem::remove(copy);
    return 0;
}

}  // namespace ds::fuzz
