#include "sync/probe/audio_readers.h"

#include <sndfile.h>

#include <cmath>

#include "core/ds_error.h"

namespace ds::sync {

AudioFields read_general_audio(const std::filesystem::path& file) {
    SF_INFO info{};
    SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
    // The decoder's own reason for a failed open sits in a process-wide slot that pool
    // threads would share, so it is not read here.
    if (!sound) throw DsError("无法解码音频: " + file.string());
    sf_close(sound);
    if (info.samplerate <= 0) throw DsError("无法解码音频: 采样率无效");
    // Seconds first, then milliseconds, rounded half to even: the decoder's own length.
    const double seconds = static_cast<double>(info.frames) / info.samplerate;
    const long long duration = static_cast<long long>(std::nearbyint(seconds * 1000.0));
    return {duration, info.samplerate, info.channels};
}

}  // namespace ds::sync
