#pragma once
// Cutting text at a separator character.
#include <string>
#include <string_view>
#include <vector>

namespace ds::util {

// The pieces between separators, empty ones kept: "a,,b" gives "a", "", "b"; "" gives one "".
std::vector<std::string> split_on(std::string_view text, char separator);

}  // namespace ds::util
