#pragma once
// The attribute record of one file: size, format, checksum and, for audio, its fields.
#include <string>

#include "util/json_writer.h"

namespace ds::sync {

// size and format always; md5 when get_md5; with get_type_attr, word_count 0 for text and
// the audio fields for audio (a failed probe leaves them out and prints a debug line).
// A file whose size or content cannot be read raises DsError.
util::Json get_file_attr(const std::string& file, bool get_md5 = false, bool get_type_attr = false,
                         const std::string& file_type = "");

}  // namespace ds::sync
