#pragma once
#include <string>

namespace ds::service {

// The user name of the run (cached in the settings record).
std::string get_username();

}  // namespace ds::service
