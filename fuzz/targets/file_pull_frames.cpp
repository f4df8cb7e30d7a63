// The client's file pull over an arbitrary listing page (first line, JSON) and an arbitrary
// sequence of frames from the service (every further line; "b:" for file bytes), in a scratch
// working directory: nothing is written outside the dataset's directory, and a final name only
// ever holds a file of a size the service announced for it (and of the listed md5).
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "core/ds_error.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/scratch_dir.h"
#include "sync/file_pull_listing.h"
#include "sync/file_pull_paths.h"
#include "sync/file_pull_plan.h"
#include "sync/file_pull_receiver.h"
#include "util/md5.h"

namespace ds::fuzz {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDataset = "ds";

void expect_inside_dataset(const fs::path& root, const fs::path& cwd) {
    const fs::path dataset = cwd / kDataset;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        if (path == cwd || path == dataset) continue;
        auto rel = path.lexically_relative(dataset);
        expect(!rel.empty() && *rel.begin() != "..", "written outside the dataset's directory: " + path.string());
    }
}

// Whatever the frame, a parsed announcement reads back the same from its own form.
void expect_start_file_round_trip(const std::string& frame) {
    auto start = sync::parse_start_file(frame);
    if (!start) return;
    expect(start->size >= 0, "a negative announced size");
    auto again = sync::parse_start_file("START_FILE:" + start->name + ":" + std::to_string(start->size));
    expect(again && again->name == start->name && again->size == start->size, "START_FILE does not read back");
}

}  // namespace

int fuzz_file_pull_frames(const uint8_t* data, size_t size) {
    const auto [listing_text, rest] = split_once(as_text(data, size), '\n');
    // The dataset's directory two levels down, so a path climbing out of it lands where it is seen.
    const fs::path root = fs::path(scratch_dir()) / "pull";
    const fs::path cwd = root / "cwd";
    fs::remove_all(root);
    fs::create_directories(cwd / kDataset);  // the clone made it before the pull

    std::vector<sync::ListedFile> listed;
    auto page = util::Json::parse(listing_text, nullptr, false);
    if (!page.is_discarded()) {
        try {
            listed = sync::parse_listing_page(page, 1);
        } catch (const DsError&) {}
    }
    std::vector<sync::PullFile> asked;
    std::vector<sync::ListedFile> asked_listed;
    for (const auto& file : listed) {
        auto planned = sync::plan_pull_file(file, kDataset, cwd.string());
        if (planned.step != sync::PlanStep::Fetch) continue;
        asked.push_back(planned.file);
        asked_listed.push_back(file);
    }

    sync::PullBatchReceiver receiver(asked);
    std::map<std::string, std::set<long long>> announced;
    for (const auto& message : split_messages(rest)) {
        if (!message.binary) expect_start_file_round_trip(message.payload);
        if (auto start = message.binary ? std::nullopt : sync::parse_start_file(message.payload))
            announced[start->name].insert(start->size);
        if (receiver.on_frame(message.payload, message.binary)) break;
    }
    expect(receiver.unfinished() >= 0 && receiver.unfinished() <= static_cast<long long>(asked.size()),
           "more unfinished files than asked for");

    for (size_t i = 0; i < asked.size(); ++i) {
        std::error_code ec;
        if (!fs::is_regular_file(asked[i].local, ec)) continue;
        // The service's announcement is newer than the listing: its size is the one checked.
        expect(announced[asked[i].name].count(static_cast<long long>(fs::file_size(asked[i].local))) == 1,
               "a final name holding a file of a size never announced: " + asked[i].local);
        if (asked_listed[i].md5)
            expect(util::get_file_md5(asked[i].local) == *asked_listed[i].md5,
                   "a final name holding a file of another md5: " + asked[i].local);
    }
    expect_inside_dataset(root, cwd);
    return 0;
}

}  // namespace ds::fuzz
