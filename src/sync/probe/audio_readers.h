#pragma once
// One reader per audio container. Each raises DsError when the file cannot be read as
// that container; none reads a whole file when headers or the last page answer.
#include <filesystem>

#include "util/json_writer.h"

namespace ds::sync {

struct AudioFields {
    util::Json duration;     // milliseconds
    util::Json sample_rate;  // Hz, or null where the stream reports none
    util::Json channels;
};

// MP3: frame count of the Xing/VBRI header x samples per frame / rate, else audio bytes
// x 8 / bitrate; fractional milliseconds.
AudioFields read_mpeg_audio(const std::filesystem::path& file);
// FLAC: sample frames / rate, fractional milliseconds.
AudioFields read_flac_audio(const std::filesystem::path& file);
// Ogg Opus, falling back to Ogg Vorbis for any failure; fractional milliseconds.
AudioFields read_ogg_audio(const std::filesystem::path& file);
// Any format the general decoder knows; whole milliseconds.
AudioFields read_general_audio(const std::filesystem::path& file);

}  // namespace ds::sync
