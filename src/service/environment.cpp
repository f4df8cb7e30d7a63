#include "service/environment.h"

#include <cstdlib>

namespace ds::service {

// Placeholder until the site-environment module lands.
bool is_external() { return false; }

std::optional<std::string> getenv(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

void set_env_by_idc() {}

}  // namespace ds::service
