#pragma once
// The checks of one line of an annotation-task file, and the running count of the datasets
// its samples belong to.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "staging/schema_catalogue.h"
#include "util/json_writer.h"

namespace ds::search {

// True when the object has sample_id, engine, annotated_time and annotation and every
// annotation passes the schema; false, with a warning naming the first missing member, when
// one is missing. A schema violation fails.
bool check_content(const util::Json& sample, const staging::CatalogueSchema& schema, std::size_t line_num);

// Collects sample ids and asks the platform, more than `batch` at a time, which datasets they
// belong to.
class DatasetCounter {
public:
    using Lookup = std::function<util::Json(const util::Json& request)>;
    explicit DatasetCounter(Lookup lookup, std::size_t batch = 1000);

    void add(const util::Json& sample_id);
    // Looks up what is still pending.
    void flush();
    std::size_t datasets() const { return datasets_.size(); }

private:
    Lookup lookup_;
    std::size_t batch_;
    std::vector<util::Json> pending_;
    std::set<std::string> datasets_;
};

}  // namespace ds::search
