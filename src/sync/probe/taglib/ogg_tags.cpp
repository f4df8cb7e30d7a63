/*
 * Reads an Ogg file as Opus first and as Vorbis if that fails. Both readers take the stream's end
 * position from its last page and turn it into milliseconds, each with its own clock: a fixed 48
 * kHz for Opus, the stream's rate for Vorbis.
 */
#include "sync/probe/taglib/tag_readers.h"

#include <taglib/oggpageheader.h>
#include <taglib/opusfile.h>
#include <taglib/opusproperties.h>
#include <taglib/vorbisfile.h>
#include <taglib/vorbisproperties.h>

#include "core/ds_error.h"

namespace ds::sync::taglib {
namespace {

// Returns the end position in samples. A negative position marks a page on which no packet ends,
// so it cannot serve as a length and is refused.
long long last_granule(TagLib::Ogg::File& ogg) {
    const TagLib::Ogg::PageHeader* last = ogg.lastPageHeader();
    if (!last || !last->isValid() || last->absoluteGranularPosition() < 0) throw DsError("无法读取 Ogg 末页");
    return last->absoluteGranularPosition();
}

TagAudio read_opus(const std::filesystem::path& file) {
    TagLib::Ogg::Opus::File opus(file.c_str(), true, TagLib::AudioProperties::Average);
    const TagLib::Ogg::Opus::Properties* props = opus.isValid() ? opus.audioProperties() : nullptr;
    if (!props) throw DsError("无法读取 Opus 音频信息");
    // The identification header: "OpusHead", version, channels, pre-skip (16-bit LE), ...
    const TagLib::ByteVector head = opus.packet(0);
    // Twelve bytes are needed because the pre-skip occupies bytes 10 and 11.
    if (head.size() < 12 || !head.startsWith("OpusHead")) throw DsError("无效的 Opus 头");
    const unsigned pre_skip = head.toUShort(10, false);
    // Pre-skip samples are decoded but not played, so they are taken off: (480312 - 312) * 1000 /
    // 48000 = 10000 ms.
    const double duration = static_cast<double>(last_granule(opus) - pre_skip) * 1000.0 / 48000.0;
    // Opus always decodes at 48 kHz; the stream reports no rate of its own.
    return {duration, 0, props->channels()};
}

TagAudio read_vorbis(const std::filesystem::path& file) {
    TagLib::Vorbis::File vorbis(file.c_str(), true, TagLib::AudioProperties::Average);
    const TagLib::Vorbis::Properties* props = vorbis.isValid() ? vorbis.audioProperties() : nullptr;
    if (!props || props->sampleRate() <= 0) throw DsError("无法读取 Vorbis 音频信息");
    const double duration = static_cast<double>(last_granule(vorbis)) * 1000.0 / props->sampleRate();
    return {duration, props->sampleRate(), props->channels()};
}

}  // namespace

// When both attempts fail, the caller sees the Vorbis error; the Opus one is dropped.
TagAudio read_ogg(const std::filesystem::path& file) {
    try {
        return read_opus(file);
    } catch (const std::exception&) {
        return read_vorbis(file);
    }
}

}  // namespace ds::sync::taglib
