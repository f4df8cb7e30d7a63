#pragma once
#include <map>
#include <string>

namespace ds::service {

// The key=value table of a site environment file's text: lines trimmed, empty lines
// and lines without "=" skipped, split at the first "=", later keys win.
std::map<std::string, std::string> parse_site_env(const std::string& text);

}  // namespace ds::service
