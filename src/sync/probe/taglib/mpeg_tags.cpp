/*
 * Reads an MP3 through TagLib and works out its duration in one of two ways: from the frame count
 * in the Xing header if there is one, otherwise from the audio bytes and the bitrate.
 */
#include "sync/probe/taglib/tag_readers.h"

#include <taglib/mpegfile.h>
#include <taglib/mpegheader.h>
#include <taglib/mpegproperties.h>
#include <taglib/xingheader.h>

#include "core/ds_error.h"

namespace ds::sync::taglib {

TagAudio read_mpeg(const std::filesystem::path& file) {
    TagLib::MPEG::File mpeg(file.c_str(), true, TagLib::AudioProperties::Average);
    const TagLib::MPEG::Properties* props = mpeg.isValid() ? mpeg.audioProperties() : nullptr;
    if (!props || props->sampleRate() <= 0) throw DsError("无法读取 MP3 音频信息");

    const long first = mpeg.firstFrameOffset();
    // Parsed for its samples per frame, which the frame count must be multiplied by.
    const TagLib::MPEG::Header first_header(&mpeg, first, false);
    const TagLib::MPEG::XingHeader* xing = props->xingHeader();
    double duration = 0;
    if (xing && xing->isValid() && first_header.samplesPerFrame() > 0) {
        // For example, 1000 frames of 1152 samples at 44100 Hz last about 26122.45 ms.
        duration =
            static_cast<double>(xing->totalFrames()) * first_header.samplesPerFrame() * 1000.0 / props->sampleRate();
    } else if (props->bitrate() > 0) {
        // No frame count: take the bytes from the first frame to the end of the last one.
        const long last = mpeg.lastFrameOffset();
        const TagLib::MPEG::Header last_header(&mpeg, last, false);
        // The offsets span only up to the start of the last frame, so its own length is added.
        const long audio_bytes = last - first + last_header.frameLength();
        // Bits divided by kilobits per second give milliseconds: 160000 bytes at 128 kb/s last
        // 10000 ms.
        duration = static_cast<double>(audio_bytes) * 8.0 / props->bitrate();
    } else {
        throw DsError("无法读取 MP3 音频时长");
    }
    return {duration, props->sampleRate(), props->channels()};
}

}  // namespace ds::sync::taglib
