// The module's one entry: runs a reader and hands its result or its message back in C types.
// No exception leaves the module.
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "sync/probe/audio_tags_abi.h"
#include "sync/probe/taglib/tag_readers.h"
#include "util/utf8.h"

namespace {

void set_error(DsAudioTags* out, const char* message) {
    // Cut at a character boundary when the message is longer than the slot.
    const std::string_view text = ds::util::utf8_prefix_bytes(message, sizeof out->error - 1);
    std::memcpy(out->error, text.data(), text.size());
    out->error[text.size()] = '\0';
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int ds_audio_tags_read_v1(int container, const char* path,
                                                                            DsAudioTags* out) {
    using namespace ds::sync::taglib;
    try {
        TagAudio audio;
        switch (container) {
            case DS_AUDIO_TAGS_MPEG: audio = read_mpeg(path); break;
            case DS_AUDIO_TAGS_FLAC: audio = read_flac(path); break;
            case DS_AUDIO_TAGS_OGG: audio = read_ogg(path); break;
            default: set_error(out, "unknown container"); return 0;
        }
        out->duration = audio.duration;
        out->sample_rate = audio.sample_rate;
        out->channels = audio.channels;
        out->error[0] = '\0';
        return 1;
    } catch (const std::exception& e) {
        set_error(out, e.what());
    } catch (...) {
        set_error(out, "unknown error");
    }
    return 0;
}
