/*
 * Collects a dataset's record, storage paths and last formal version into one JSON object, prints
 * it and returns it. info gets the three inputs, the server paths by dsId and the version by
 * dsName, and info_object combines them without any service call. The version decides whether the
 * extra and sample paths point to a released version.
 */
#include "workspace/info_command.h"

#include "core/console.h"
#include "core/site_config.h"
#include "service/api.h"
#include "workspace/dataset_choice.h"
#include "workspace/last_version.h"
#include "workspace/record_fields.h"

namespace ds::workspace {
namespace {

// An absent member becomes null, so the output has the same keys for each dataset.
util::Json member(const util::Json& record, const char* key) {
    auto it = record.find(key);
    return it == record.end() ? util::Json() : *it;
}

// Path joining as the storage paths need it: nothing added after an empty head or a "/".
std::string join(const std::string& head, const std::string& tail) {
    if (head.empty() || head.back() == '/') return head + tail;
    return head + "/" + tail;
}

}  // namespace

util::Json info_object(const util::Json& ds, const util::Json& server_path,
                       const std::optional<std::string>& last_formal) {
    util::Json duration = 0;
    auto special = ds.find("specialAttr");
    if (special != ds.end() && special->is_object() && special->contains("sampleTotalDuration"))
        duration = (*special)["sampleTotalDuration"];
    std::string extra = text_member(server_path, "extraDataPath");
    util::Json out = util::Json::object();
    out["ds_name"] = member(ds, "dsName");
    out["ds_id"] = member(ds, "dsId");
    out["creator"] = member(ds, "creator");
    out["group"] = member(ds, "domain");
    // Without a formal version the working version is reported: latest_version is TEMP_VERSION,
    // extra_path the bare extraDataPath and sample_path empty.
    out["latest_version"] = last_formal.value_or(SiteConfig::TEMP_VERSION);
    out["file_path"] = member(server_path, "rawDataPath");
    out["extra_path"] = last_formal ? join(extra, *last_formal) : extra;
    // With dsPath "/d" and version "v1" this gives "/d/sample_files/v1".
    out["sample_path"] =
        last_formal ? join(join(text_member(server_path, "dsPath"), "sample_files"), *last_formal) : "";
    out["create_time"] = member(ds, "createTime");
    out["sample_total_duration"] = duration;
    return out;
}

util::Json info(const cli::ParsedArgs& args) {
    util::Json ds = choose_dataset(args);
    util::Json server_path = service::api::get_ds_server_path(text_member(ds, "dsId"));
    util::Json object = info_object(ds, server_path, last_formal_version(text_member(ds, "dsName")));
    write_console(util::dump_json(object, {.ensure_ascii = false, .indent = 2}) + "\n");
    return object;
}

}  // namespace ds::workspace
