/*
 * Checks single annotation records and counts the distinct datasets behind their sample ids.
 * DatasetCounter gathers ids and looks them up in batches, so datasets() is complete only after a
 * final flush.
 */
#include "search/annotation_lines.h"

#include "core/console.h"
#include "staging/schema_check.h"

namespace ds::search {

bool check_content(const util::Json& sample, const staging::CatalogueSchema& schema, std::size_t line_num) {
    for (const char* member : {"sample_id", "engine", "annotated_time", "annotation"}) {
        // The object test comes first, so an array or a number is reported as lacking sample_id.
        if (sample.is_object() && sample.contains(member)) continue;
        warn_log(std::string("json不包含[") + member + "],请确认数据格式是否正确，行号:" + std::to_string(line_num));
        return false;
    }
    // Reading a const object needs an existing key, which the loop above ensures.
    const util::Json& annotation = sample["annotation"];
    if (annotation.is_array()) {
        for (const auto& entry : annotation) staging::schema::check_annotation(schema, entry);
    } else {
        staging::schema::check_annotation(schema, annotation);
    }
    return true;
}

DatasetCounter::DatasetCounter(Lookup lookup, std::size_t batch) : lookup_(std::move(lookup)), batch_(batch) {}

void DatasetCounter::add(const util::Json& sample_id) {
    pending_.push_back(sample_id);
    // With a batch of 1000, the 1001st id triggers the lookup and goes out with the others.
    if (pending_.size() > batch_) flush();
}

void DatasetCounter::flush() {
    if (pending_.empty()) return;
    util::Json sources = util::Json::array();
    for (auto& id : pending_) sources.push_back({{"sampleId", std::move(id)}});
    pending_.clear();
    util::Json reply = lookup_({{"dsId", ""}, {"sampleSourceList", std::move(sources)}});
    if (!reply.is_object()) return;
    // The set spans batches, so a dataset met again is counted once; ids that are not strings are
    // kept as their JSON text.
    for (const auto& [sample, ds_id] : reply.items())
        datasets_.insert(ds_id.is_string() ? ds_id.get<std::string>() : ds_id.dump());
}

}  // namespace ds::search
