#include "util/glob.h"

#include <glob.h>

namespace ds::util {

std::vector<std::string> glob_paths(const std::string& pattern) {
    std::vector<std::string> out;
    glob_t g{};
    // No GLOB_PERIOD: hidden names need an explicit "." in the pattern, as in a shell.
    int rc = ::glob(pattern.c_str(), 0, nullptr, &g);
    if (rc == 0) {
        for (size_t i = 0; i < g.gl_pathc; ++i) out.emplace_back(g.gl_pathv[i]);
    }
    globfree(&g);
    return out;
}

}  // namespace ds::util
