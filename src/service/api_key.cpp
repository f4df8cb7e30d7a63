/*
 * Reads the API key from the configuration file in the user's home directory. The file is scanned
 * line by line for "name=value", and the first apikey entry wins.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "core/ds_error.h"
#include "service/environment.h"
#include "util/text_trim.h"

namespace ds::service {
namespace {

std::string without_spaces(std::string text) {
    std::erase(text, ' ');
    return text;
}

// HOME goes before the account database, so setting it redirects the lookup. Nothing here expands
// the final "~".
std::string home_directory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return "~";
}

}  // namespace

std::string get_api_key() {
    const std::string path = home_directory() + "/.KOVA/ds.cfg";
    std::ifstream in(path, std::ios::binary);
    std::string line;
    // A file that cannot be opened skips the loop and ends in the same error as a missing entry.
    while (in && std::getline(in, line)) {
        line = util::trim(line);
        // Splits at the first equals sign, so later ones stay part of the value.
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        if (without_spaces(util::trim(line.substr(0, eq))) == "apikey")
            return without_spaces(util::trim(line.substr(eq + 1)));
    }
    throw DsError("未找到apikey，请确认是否已经配置。配置路径:" + path);
}

}  // namespace ds::service
