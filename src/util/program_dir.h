#pragma once
#include <filesystem>

namespace ds::util {

// The directory holding the running program, links resolved; empty when it cannot be read.
std::filesystem::path program_dir();

}  // namespace ds::util
