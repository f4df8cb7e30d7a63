/*
 * Cuts a list of values into batches, either by plain count or by whole samples. Input order is
 * kept in the first case; in the second, values of one sample are first brought together.
 */
#include "sync/push_batches.h"

#include <map>

namespace ds::sync {

namespace {

// The key is the id's JSON text, so the number 1 and the string "1" stay apart. Values without an
// id share one group with those whose id is null.
std::string sample_key(const util::Json& value) {
    auto it = value.find("sampleId");
    if (it == value.end()) it = value.find("sample_id");
    if (it == value.end()) return "null";
    return util::dump_json(*it);
}

}  // namespace

std::vector<std::vector<util::Json>> cut_batches(const std::vector<util::Json>& values, bool sample_operation) {
    std::vector<std::vector<util::Json>> batches;
    if (!sample_operation) {
        for (std::size_t i = 0; i < values.size(); i += kPushBatchSize) {
            // The last batch takes the rest: 1200 values become 500, 500 and 200.
            std::size_t end = std::min(values.size(), i + kPushBatchSize);
            batches.emplace_back(values.begin() + static_cast<long>(i), values.begin() + static_cast<long>(end));
        }
        return batches;
    }
    std::map<std::string, std::size_t> group_of;
    std::vector<std::vector<util::Json>> groups;
    for (const auto& value : values) {
        // An existing key keeps its group index; a new one gets the index of the group appended
        // next.
        auto [it, inserted] = group_of.emplace(sample_key(value), groups.size());
        if (inserted) groups.emplace_back();
        groups[it->second].push_back(value);
    }
    for (auto& group : groups) {
        // The size is tested before the group is added, so a batch can exceed 500: groups of 300,
        // 200 and 400 share one batch of 900, and the next group opens another.
        if (batches.empty() || batches.back().size() > kPushBatchSize) batches.emplace_back();
        auto& batch = batches.back();
        batch.insert(batch.end(), std::make_move_iterator(group.begin()), std::make_move_iterator(group.end()));
    }
    return batches;
}

}  // namespace ds::sync
