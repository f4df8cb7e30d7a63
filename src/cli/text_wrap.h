#pragma once
// Paragraph wrapping for help texts: runs of white space become one space and lines
// are filled up to a width counted in characters; a word longer than the width is cut.
#include <string>
#include <vector>

namespace ds::cli {

std::vector<std::string> wrap_text(const std::string& text, size_t width);

// Lines of text split at line breaks, kept as written (no trailing empty line).
std::vector<std::string> split_lines(const std::string& text);

}  // namespace ds::cli
