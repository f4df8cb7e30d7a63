/*
 * Reads a FLAC stream through TagLib and derives the duration from its sample frames, which keeps
 * fractions of a millisecond: 441000 frames at 44100 Hz give 10000 ms.
 */
#include "sync/probe/taglib/tag_readers.h"

#include <taglib/flacfile.h>
#include <taglib/flacproperties.h>

#include "core/ds_error.h"

namespace ds::sync::taglib {

TagAudio read_flac(const std::filesystem::path& file) {
    TagLib::FLAC::File flac(file.c_str(), true, TagLib::AudioProperties::Average);
    const TagLib::FLAC::Properties* props = flac.isValid() ? flac.audioProperties() : nullptr;
    // A positive rate is required because it divides the frame count below.
    if (!props || props->sampleRate() <= 0) throw DsError("无法读取 FLAC 音频信息");
    const double duration = static_cast<double>(props->sampleFrames()) * 1000.0 / props->sampleRate();
    return {duration, props->sampleRate(), props->channels()};
}

}  // namespace ds::sync::taglib
