#pragma once
// Edition and data-centre selection, and the setting lookup.
#include <optional>
#include <string>

namespace ds::service {

// True when the run is the external edition.
bool is_external();

// A setting: site environment file first, then the process environment; cached per run.
std::optional<std::string> getenv(const std::string& name);

// Fills the service addresses and ENV of the settings record for its IDC. For a data
// centre the table lacks it prints its error line and throws ExitRequest(1).
void set_env_by_idc();

}  // namespace ds::service
