#pragma once
// File-name extensions: the part of the base name after its last dot. Dots that lead the
// base name do not count, so ".profile" and "README" have none.
#include <string>

namespace ds::sync {

// The extension with its dot, as written ("" when there is none): "/d/a.WAV" -> ".WAV".
std::string split_extension(const std::string& file_path);

// The extension lower-cased, without the dot: "archive.tar.gz" -> "gz".
std::string get_file_extension(const std::string& file_path);

}  // namespace ds::sync
