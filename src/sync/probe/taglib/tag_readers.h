#pragma once
// The readers that need TagLib. They are built into a module of their own (module_entry.cpp),
// loaded the first time a file needs one, so that ds does not map TagLib at every start.
// Each raises DsError when the file cannot be read as that container.
#include <filesystem>

namespace ds::sync::taglib {

struct TagAudio {
    double duration = 0;  // milliseconds
    int sample_rate = 0;  // Hz; 0 where the stream reports none
    int channels = 0;
};

// MP3: frame count of the Xing/VBRI header x samples per frame / rate, else audio bytes
// x 8 / bitrate; fractional milliseconds.
TagAudio read_mpeg(const std::filesystem::path& file);
// FLAC: sample frames / rate, fractional milliseconds.
TagAudio read_flac(const std::filesystem::path& file);
// Ogg Opus, falling back to Ogg Vorbis for any failure; fractional milliseconds.
TagAudio read_ogg(const std::filesystem::path& file);

}  // namespace ds::sync::taglib
