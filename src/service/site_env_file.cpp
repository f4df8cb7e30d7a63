/*
 * Finds, reads and parses site environment files and keeps their tables in the shared site
 * configuration. init_env() picks the primary file when no path is given, looks for a cached table
 * under that path, and otherwise runs read_whole_file() and parse_site_env(). The returned
 * reference points into the configuration, not to a copy.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/ds_error.h"
#include "core/site_config.h"
#include "service/environment.h"
#include "service/site_env_file.h"
#include "util/text_trim.h"

namespace ds::service {
namespace {

// A variable set to empty text counts as unset.
std::string path_from_environment(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' ? value : fallback;
}

// Whole file as bytes; failures carry the system's reason and the path.
std::string read_whole_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::string text;
    auto fail = [&](int err) {
        throw DsError("[Errno " + std::to_string(err) + "] " + std::strerror(err) + ": '" + path + "'");
    };
    if (fd < 0) fail(errno);
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            // A signal interrupted the read before any data came, so trying again loses nothing.
            if (errno == EINTR) continue;
            // Saved before close(), which may overwrite errno.
            int err = errno;
            ::close(fd);
            fail(err);
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return text;
}

}  // namespace

std::string primary_site_file() { return path_from_environment("DS_SITE_ENV_FILE", "/hpc_stor08/client/env/env"); }

std::string alternate_site_file() {
    return path_from_environment("DS_SITE_ENV_FILE_ALT", "/public/share/shrzone001/hpc_stor08/client/env/env");
}

std::map<std::string, std::string> parse_site_env(const std::string& text) {
    std::map<std::string, std::string> table;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = util::trim(text.substr(start, end - start));
        start = end + 1;
        size_t eq = line.find('=');
        if (line.empty() || eq == std::string::npos) continue;
        // Only the first "=" splits: " A = x=y " gives the key "A" and the value "x=y".
        table[util::trim(line.substr(0, eq))] = util::trim(line.substr(eq + 1));
    }
    return table;
}

const std::map<std::string, std::string>& init_env(const std::string& path) {
    const std::string file = path.empty() ? primary_site_file() : path;
    auto& tables = site_config().SITE_ENV_TABLES;
    auto it = tables.find(file);
    // An empty table does not count as cached. This also covers the entry that tables[file] leaves
    // behind when the read below throws, so the next call reads the file again.
    if (it != tables.end() && !it->second.empty()) return it->second;
    auto& table = tables[file];
    table = parse_site_env(read_whole_file(file));
    return table;
}

}  // namespace ds::service
