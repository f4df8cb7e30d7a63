#pragma once
// Every platform endpoint the client calls, by name (HTTP, and the WebSocket addresses). Each goes through the
// request frame (headers, encoding, retries) and returns the reply's `data` or the
// part of it that callers use; a refusal (non-zero `code`) throws DsError with the
// service's `msg`. Query values are inserted unchanged: the frame encodes the address.
#include <optional>
#include <string>
#include <vector>

#include "util/json_writer.h"

namespace ds::service::api {

using util::Json;

// ---- management service: datasets ----

// Registers a dataset. `ds_name` is the full name; `args` is the create argument
// record with the members zh_name, desc, data_type, type, file_type, domain, owner,
// store_type, annotation, task, env. Returns the new DatasetInfo.
Json create_ds(const std::string& ds_name, const Json& args);

// DatasetInfo by name / id. With raise_ex false a refusal gives absent.
std::optional<Json> get_ds_by_ds_name(const std::string& ds_name, bool raise_ex = true);
std::optional<Json> get_ds_by_ds_id(const std::string& ds_id, bool raise_ex = true);

// Number of files of a version to pull, and one page (from 1, 1000 files) of
// relative path -> size in bytes.
long long get_clone_file_num(const std::string& ds_id, const std::string& version);
Json get_clone_files(const std::string& ds_id, const std::string& version, long long page);

// The dataset annotation of a version; an empty object when there is none.
Json get_ds_ann(const std::string& ds_id, const std::string& ds_version);

// ---- management service: versions ----

// Latest version record, or null when there is none (ignore_temp: no released one).
Json get_ds_last_version(const std::string& ds_name, bool ignore_temp = false);
// Version records, newest first.
Json get_version_list(const std::string& ds_id);
Json get_version_info(const std::string& ds_id, const std::string& version);
// Server-path record: dsPath, rawDataPath, extraDataPath.
Json get_ds_server_path(const std::string& ds_id);
// Name of the next version.
std::string get_recommended_version(const std::string& ds_id);
void release(const std::string& ds_id, const std::string& version, const std::string& comment);
void batch_release(const std::string& record_id, const std::string& comment);

// ---- management service: data checks, schemas, tasks ----

// Raw-data name -> md5 of the stored file, for the names that exist in the version.
Json check_raw_data_exists2(const std::string& ds_id, const std::string& source_version,
                            const std::vector<std::string>& raw_data_name_list);
// raw_data_name_list: list of {name, md5}. Entries in request order, each may carry
// `exist` and `uploaded`.
Json check_raw_data_exists_file(const std::string& ds_id, const std::string& source_version,
                                const Json& raw_data_name_list);
// Allowed logic-dataset task types.
std::vector<std::string> get_logic_tasks();
// The schema catalogue: key ("sample_normal_audio_", "dataset_normal__", ...) -> JSON
// schema object. Cached in this thread's settings record once non-empty; callers may
// adjust the cached copy through the reference. Never throws: failures give {}.
Json& get_validate_jsons();
// Hands a file of annotation results to the platform (one attempt, form upload).
void create_annotate_task(long long ds_count, long long sample_count, const std::string& comment,
                          const std::string& path);
// Account of the API key (sent without userName): object with `userName`.
Json get_user_info();

// ---- main-centre management service: sample sources ----
// sample_sources is the request {dsId, sampleSourceList: [{sampleId, parentSampleId, dsId}]}.

// Ids that were already registered, as [{sampleId, dsId}]. Up to 7 rounds.
Json register_sample_id(const Json& sample_sources);
// Throws when the service refuses the ids.
void check_sample_id_exist(const Json& sample_sources);
// Sample id -> dataset id; base_url "" asks the main centre.
Json get_ds_id_by_sample_ids(const Json& sample_sources, const std::string& base_url = "");

// ---- search service ----

// One page of a condition search. A list in condition.raw_data.sample_ids is joined
// with line feeds in the caller's object first.
Json search(const std::string& org, const std::string& domain, Json& condition, const std::string& scroll_id = "0");

// ---- account service ----

// Raw permission call: the reply's data.status. A reply carrying data.org replaces ORG.
// True without a request in the external edition.
bool auth_verify(const std::string& domain, const std::string& ds_id, const std::string& user_name,
                 const std::string& detail_code);
std::string get_default_domain(const std::string& user_name);
std::vector<std::string> get_domains(const std::string& user_name);
bool get_allow_clone_hd(const std::string& user_name);
// Platform account of a local second name (sent without headers): object with `userName`.
Json get_user_info_by_second_name(const std::string& user_name);

// ---- WebSocket connections ----
// Addresses of the push, batch-update and file-transfer connections, each with a new sync
// id. The file-transfer ones take the first address of the centre that answers its probe.

std::string version_push_socket(const std::string& ds_name, const std::string& source_version,
                                const std::string& ds_id);
std::string batch_update_socket(const std::string& comment);
std::string file_push_socket(const std::string& ds_id, const std::string& source_version);
std::string file_pull_socket(const std::string& ds_id, const std::string& version);

}  // namespace ds::service::api
