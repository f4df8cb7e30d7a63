#pragma once
// The workspace's data-quality switch (".ds_cache/data_quality_switch"): "on" or "off",
// written by the change commands, read for every file checked.
#include <filesystem>
#include <string>

namespace ds::staging {

// On when the file is missing, or when its first line, trimmed, is exactly "on".
bool data_quality_switch_on(const std::filesystem::path& switch_path);

// Stores the value as given, without a line end.
void write_data_quality_switch(const std::filesystem::path& switch_path, const std::string& value);

}  // namespace ds::staging
