#pragma once
// The measuring passes before a push: every staged file's attributes, written to the md5
// change files that the senders and the file transfer read.
#include <string>
#include <vector>

#include "util/json_writer.h"

namespace ds::sync {

// Measures the files of every raw-data change file of the staging directory, one change
// file per pool task.
void parallel_compute_raw_file_attr(const std::string& changes_path, const util::Json& ds_info);

// One raw-data change file: writes the raw-data md5 change file of the same alias and batch.
void compute_raw_file_attr(const std::string& change_file, const util::Json& ds_info);

// Measures one partition of records of one file type in place.
void get_attr(std::vector<util::Json>& part, const std::string& file_type, const util::Json& ds_info);

// Measures the staged extra files and writes the extra md5 change file.
void compute_extra_file_attr(const std::string& changes_path, const util::Json& ds_info);

// One chunk of extra records: size and format of added files, the per-push token md5, id, name.
std::vector<util::Json> process_extra_data_arr(std::vector<util::Json> lines, const std::string& store_type);

}  // namespace ds::sync
