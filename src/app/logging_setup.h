#pragma once
// The run's "logging.json" beside the executable, checked once per run (not the console output).
#include <filesystem>

namespace ds {

// Reads dir/logging.json when it exists: its handlers "error_file_handler" and
// "info_file_handler" must exist (their files become ds_error.log and ds_info.log in the
// working directory, created at once). Failures are raised as DsError.
void setup_logging(const std::filesystem::path& dir);

}  // namespace ds
