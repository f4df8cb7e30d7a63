#pragma once
// Audio fields of one file, by the reader its format calls for.
#include <filesystem>

#include "util/json_writer.h"

namespace ds::sync {

// attr holds at least "format"; adds duration, sampleRate and channels (and, for
// IEEE-float WAV, bitsPerSample, audioFormat, formatName) and returns it. Raises when the
// file cannot be read; attr is then left unchanged.
util::Json& get_audio_info(const std::filesystem::path& file, util::Json& attr);

}  // namespace ds::sync
