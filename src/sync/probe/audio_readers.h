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

// MP3, FLAC and Ogg, read by the TagLib module (taglib/tag_readers.h tells how); fractional
// milliseconds. DsError also when the module cannot be loaded.
AudioFields read_mpeg_audio(const std::filesystem::path& file);
AudioFields read_flac_audio(const std::filesystem::path& file);
AudioFields read_ogg_audio(const std::filesystem::path& file);
// Any format the general decoder knows; whole milliseconds.
AudioFields read_general_audio(const std::filesystem::path& file);

}  // namespace ds::sync
