#pragma once
// Our own WAV header reader, used for IEEE-float files.
#include <filesystem>

#include "util/json_writer.h"

namespace ds::sync {

// True when the first "fmt " chunk of a RIFF/WAVE file carries format code 3.
bool is_ieee_float_wav(const std::filesystem::path& file_path);

// channels, sampleRate, duration (ms, fractional; 0 without data chunk or byte rate),
// bitsPerSample, audioFormat, formatName. Raises DsError on files that are not WAV.
util::Json get_wav_info(const std::filesystem::path& file_path);

// "PCM", "IEEE Float", "A-law", "μ-law", else "格式<code>".
std::string wav_format_name(int code);

}  // namespace ds::sync
