// The jsonl feature-list rewriter over an arbitrary list: it writes the rewritten copy
// or fails with DsError, leaving no copy behind.
#include <filesystem>

#include "core/ds_error.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/scratch_dir.h"
#include "staging/logic_jsonl.h"
#include "workspace/staging_journal.h"

namespace ds::fuzz {

int fuzz_logic_jsonl(const uint8_t* data, size_t size) {
    staging::FileEntry entry;
    entry.local_path = write_scratch_file("list.jsonl", data, size);
    entry.name = "lists/list.jsonl";
    const std::string copy = scratch_dir() + "/staged/list.jsonl";
    std::filesystem::create_directories(scratch_dir() + "/staged");
    {
        workspace::StagingJournal journal(scratch_dir() + "/staged");  // commits at the end of the block
        try {
            staging::parse_jsonl(entry, entry.local_path, copy, "/storage/dataset", journal);
            expect(std::filesystem::exists(copy), "a finished rewrite left no copy");
        } catch (const DsError&) {
            expect(!std::filesystem::exists(copy), "a failed rewrite left its copy");
        }
    }
    std::filesystem::remove(copy);
    return 0;
}

}  // namespace ds::fuzz
