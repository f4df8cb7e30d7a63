#pragma once
// Logic-dataset staging for the workspace of the current directory; used by the
// change command and by push for the workspace's raws directory.
#include <string>
#include <vector>

namespace ds::staging {

void logic_add(const std::vector<std::string>& paths, const std::string& target_dir, const std::string& parse_mode);

}  // namespace ds::staging
