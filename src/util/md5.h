#pragma once
// MD5 digests as 32 lower-case hexadecimal digits.
#include <filesystem>
#include <string>
#include <string_view>

namespace ds::util {

// MD5 of the bytes of a text.
std::string str_md5(std::string_view input);

// The last three hexadecimal digits of str_md5 read as a number (0..4095); callers take it
// modulo a batch count to spread records over files.
int str_md5_number(std::string_view input);

// MD5 of a file's content, streamed; never holds the whole file. A file that cannot be
// opened or read raises std::runtime_error: "[Errno N] reason: 'path'".
std::string get_file_md5(const std::filesystem::path& local_file_path);

}  // namespace ds::util
