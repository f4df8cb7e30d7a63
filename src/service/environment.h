#pragma once
// Edition and data-centre selection, the setting lookup, the file-transfer health
// probe and the external edition's API key.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ds::service {

// Site environment files. DS_SITE_ENV_FILE / DS_SITE_ENV_FILE_ALT in the process
// environment relocate them.
std::string primary_site_file();
std::string alternate_site_file();

// True on the partner site's debug machine: the primary site file exists and the
// host name equals the setting DS_KELMOR_DEBUG_HOST (empty never matches).
bool is_kelmor();

// True when the run is the external edition; evaluated anew at every call.
bool is_external();

// The parsed key=value table of a site file (the primary one when path is empty),
// kept for the run once it holds an entry. Throws DsError when the file cannot be read.
const std::map<std::string, std::string>& init_env(const std::string& path = "");

// A setting: site environment file first (not cached), then the process environment
// (cached per run; an unset or empty variable gives default_val when that is not empty).
std::optional<std::string> getenv(const std::string& name, const std::string& default_val = "");

// Fills the service addresses and ENV of the settings record for its IDC. For a data
// centre the table lacks it prints its error line and throws ExitRequest(1).
void set_env_by_idc();

// One file-transfer address: a single text or a one-entry list unchanged, otherwise
// the first entry whose "/common/healthz" answers 200 within 2 seconds.
std::string get_active_url(const std::string& url);
std::string get_active_url(const std::vector<std::string>& urls);

// The API key from ~/.KOVA/ds.cfg, read anew at every call.
std::string get_api_key();

}  // namespace ds::service
