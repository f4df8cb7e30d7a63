#pragma once
// Digests used to name and spread staged raw files.
#include <string>
#include <string_view>

namespace ds::staging {

// The last three hex digits of the text's MD5 as a number, 0 to 4095.
int text_md5_number(std::string_view text);

// Lower-case hex MD5 of a file's content; fails when the file cannot be read.
std::string file_md5(const std::string& path);

}  // namespace ds::staging
