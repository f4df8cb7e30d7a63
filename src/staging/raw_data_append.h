#pragma once
// Appends to change files that several workers share. Lines reach the file whole:
// each call is a single O_APPEND write made under a per-file lock.
#include <string>

namespace ds::staging {

// Appends text (whole lines) to path, creating the file; an empty text only creates it.
void append_whole_lines(const std::string& path, const std::string& text);

// Replaces the file's content with text.
void rewrite_file(const std::string& path, const std::string& text);

}  // namespace ds::staging
