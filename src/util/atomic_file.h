#pragma once
// Replacing a file so that a crash leaves either the old content or the new, never a torn one.
#include <string>
#include <string_view>

namespace ds::util {

// Writes bytes to a temporary file in the same directory, flushes it to disk and renames it
// over path. The rename replaces a symbolic link at path itself, never its target. Throws
// std::runtime_error "[Errno N] reason: 'path'" on failure; the temporary file is removed.
void write_file_atomic(const std::string& path, std::string_view bytes);

}  // namespace ds::util
