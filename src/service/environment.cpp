/*
 * Decides which edition is running and looks up settings. Both depend on which site files exist,
 * and the partner-machine test itself reads a setting through getenv, so getenv must not call back
 * into the edition tests.
 */
#include "service/environment.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/site_config.h"

namespace ds::service {
namespace {

// The error_code overload makes an unreadable path count as absent instead of throwing.
bool file_exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

std::string host_name() {
    // The last byte stays zero, so a truncated name is still terminated.
    char buffer[256] = {0};
    if (::gethostname(buffer, sizeof buffer - 1) != 0) return "";
    return buffer;
}

}  // namespace

bool is_kelmor() {
    if (!file_exists(primary_site_file())) return false;
    auto& cfg = site_config();
    // An empty name is looked up again at the next call.
    if (cfg.KELMOR_DEBUG_HOST.empty()) cfg.KELMOR_DEBUG_HOST = getenv("DS_KELMOR_DEBUG_HOST").value_or("");
    return !cfg.KELMOR_DEBUG_HOST.empty() && host_name() == cfg.KELMOR_DEBUG_HOST;
}

bool is_external() {
    if (is_kelmor()) return true;
    return !file_exists(primary_site_file()) && !file_exists(alternate_site_file());
}

std::optional<std::string> getenv(const std::string& name, const std::string& default_val) {
    auto& cfg = site_config();
    if (auto it = cfg.CACHE.find(name); it != cfg.CACHE.end()) return it->second;

    std::string site_file;
    if (file_exists(primary_site_file())) site_file = primary_site_file();
    else if (file_exists(alternate_site_file())) site_file = alternate_site_file();
    if (!site_file.empty()) {
        const auto& table = init_env(site_file);
        if (auto it = table.find(name); it != table.end()) return it->second;
    }

    std::optional<std::string> result;
    const char* value = std::getenv(name.c_str());
    // A variable set to empty without a default gives an empty text, not an absent value.
    if ((value == nullptr || *value == '\0') && !default_val.empty()) result = default_val;
    else if (value != nullptr) result = value;
    cfg.CACHE[name] = result;
    return result;
}

}  // namespace ds::service
