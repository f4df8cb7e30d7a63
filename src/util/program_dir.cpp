/*
 * Reads Linux's /proc/self/exe link, with the error-code overload so that failure does not throw.
 */
#include "util/program_dir.h"

namespace ds::util {

std::filesystem::path program_dir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

}  // namespace ds::util
