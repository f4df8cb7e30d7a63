#include "service/identity.h"

#include <cstdlib>

namespace ds::service {

// Placeholder until the identity rules land.
std::string get_username() {
    const char* user = std::getenv("USER");
    return user ? user : "";
}

}  // namespace ds::service
