/*
 * Prepares file records for transfer in memory: one step drops removals and duplicates, another
 * deals indexes into parts, and the last queries each part and writes the answers back. Answers
 * are matched to records by position alone.
 */
#include "sync/transfer_list.h"

#include <map>
#include <utility>

namespace ds::sync {

namespace {

// Absent and null fields both become "None", so records lacking a field compare equal on it.
std::string text_of(const util::Json& record, const char* key) {
    auto it = record.find(key);
    if (it == record.end() || it->is_null()) return "None";
    return it->is_string() ? it->get<std::string>() : util::dump_json(*it);
}

}  // namespace

std::vector<util::Json> build_transfer_list(const std::vector<util::Json>& records) {
    std::vector<util::Json> out;
    std::map<std::pair<std::string, std::string>, std::size_t> place;
    for (const auto& record : records) {
        if (record.value("event", util::Json()) == "extra_data_rm") continue;
        auto key = std::make_pair(text_of(record, "local_path"), text_of(record, "name"));
        // out.size() is the place the record takes if its key is new. Records a, b and a later
        // duplicate of a give two entries, the later a first.
        auto [it, inserted] = place.emplace(key, out.size());
        if (inserted) out.push_back(record);
        else out[it->second] = record;
    }
    return out;
}

// Rounds up: 0 gives 0, 1000 gives 1 and 1001 gives 2.
std::size_t partition_count(std::size_t count) { return (count + 999) / 1000; }

std::vector<std::vector<std::size_t>> round_robin_parts(std::size_t count, std::size_t parts) {
    std::vector<std::vector<std::size_t>> out;
    if (parts == 0) return out;
    for (std::size_t i = 0; i < count; ++i) {
        // Five elements in two parts give {0, 2, 4} and {1, 3}. Parts are created when first
        // reached, so none is empty.
        std::size_t p = i % parts;
        if (p >= out.size()) out.resize(p + 1);
        out[p].push_back(i);
    }
    return out;
}

void merge_existence(std::vector<util::Json>& records, const ExistenceQuery& query) {
    for (const auto& part : round_robin_parts(records.size(), partition_count(records.size()))) {
        util::Json request = util::Json::array();
        for (std::size_t index : part) {
            util::Json item = util::Json::object();
            item["name"] = records[index].value("name", util::Json());
            item["md5"] = records[index].value("md5", util::Json());
            request.push_back(std::move(item));
        }
        util::Json answers = query(request);
        // An unusable answer leaves this part's records unchanged, and the next part is still
        // asked.
        if (!answers.is_array()) continue;
        for (std::size_t i = 0; i < answers.size() && i < part.size(); ++i) {
            const util::Json& answer = answers[i];
            if (!answer.is_object()) continue;
            for (const char* key : {"uploaded", "exist"}) {
                auto it = answer.find(key);
                if (it != answer.end()) records[part[i]][key] = *it;
            }
        }
    }
}

}  // namespace ds::sync
