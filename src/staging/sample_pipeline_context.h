#pragma once
// What every stage of the sample pipeline works with: the staging directory, the
// dataset record, the checks of one sample and the platform calls it makes.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/operate_type.h"
#include "staging/sample_check.h"
#include "util/file_digest_cache.h"
#include "util/json_writer.h"
#include "util/md5.h"
#include "workspace/staging_journal.h"

namespace ds::staging {

// Platform calls of the pipeline. Each worker that calls the platform runs
// worker_setup first (endpoint selection with the inherited data centre).
struct SamplePlatform {
    std::function<void()> worker_setup;
    // {dsId, sampleSourceList} -> the ids already registered to other datasets.
    std::function<util::Json(const util::Json& body)> register_sample_id;
    // {dsId, sampleSourceList}; throws when the service refuses the ids.
    std::function<void(const util::Json& body)> check_sample_id_exist;
    // Raw-data names that exist in a version -> digest of their content.
    std::function<util::Json(const std::string& ds_id, const std::string& version,
                             const std::vector<std::string>& names)>
        check_raw_data_exists;
    // Settings lookup (site file first, then the process environment).
    std::function<std::string(const std::string& name)> setting;
};

struct PipelineContext {
    std::string staging_dir;                       // .ds_cache/changes/<last formal version>
    workspace::StagingJournal* journal = nullptr;  // every change file is written through it
    std::string last_version;                      // that version's name, or NON_VERSION
    util::Json ds_info;                            // the dataset record
    std::string ds_file_type;                      // file type the sample schema names
    SampleRules rules;
    SamplePlatform platform;
    int pc = 1;              // worker count of checking and conversion
    std::string alias;       // digest of the sample file, set by the check stage
    std::string report_dir;  // where the list of conflicting sample ids is written
    // Content digests of the run's local files, shared by the workers: each file is read once.
    std::shared_ptr<util::FileDigestCache> digests =
        std::make_shared<util::FileDigestCache>([](const std::string& path) { return util::get_file_md5(path); });
};

}  // namespace ds::staging
