#pragma once
// The diagnostic facility of the HTTP and WebSocket layers (not the console output).
// Configured once per run from "logging.json" beside the executable.
#include <filesystem>
#include <string>

namespace ds {

enum class DiagLevel { Debug = 10, Info = 20, Warning = 30, Error = 40, Critical = 50 };

// Reads dir/logging.json when it exists: its handlers "error_file_handler" and
// "info_file_handler" must exist (their files become ds_error.log and ds_info.log in the
// working directory). Without the file, ERROR and above go to standard error.
// Failures are raised as DsError.
void setup_logging(const std::filesystem::path& dir);

// The directory holding the running program.
std::filesystem::path program_dir();

// Records one diagnostic line from any thread.
void diagnostic(DiagLevel level, const std::string& logger, const std::string& message);

}  // namespace ds
