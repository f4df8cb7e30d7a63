#pragma once
#include <string>

namespace ds {

// The whole number of a --pc value (surrounding white space and a sign allowed);
// anything else fails with the conversion error's text.
int parse_process_count(const std::string& text);

}  // namespace ds
