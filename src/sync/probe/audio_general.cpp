#include "sync/probe/audio_readers.h"

#include <dlfcn.h>
#include <sndfile.h>

#include <cmath>
#include <mutex>
#include <string>

#include "core/ds_error.h"

namespace ds::sync {

namespace {

// libsndfile and its seven codec libraries are loaded the first time a file needs the general
// decoder, not at every start of ds.
struct SndfileLibrary {
    SNDFILE* (*open)(const char* path, int mode, SF_INFO* info);
    int (*close)(SNDFILE* sound);
};

SndfileLibrary load_sndfile() {
    constexpr const char* kSoname = "libsndfile.so.1";
    void* handle = ::dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
    SndfileLibrary lib{};
    if (handle) {
        lib.open = reinterpret_cast<decltype(lib.open)>(::dlsym(handle, "sf_open"));
        lib.close = reinterpret_cast<decltype(lib.close)>(::dlsym(handle, "sf_close"));
    }
    if (!lib.open || !lib.close) throw DsError(std::string("无法加载音频解码库: ") + kSoname);
    return lib;
}

const SndfileLibrary& sndfile() {
    static const SndfileLibrary lib = load_sndfile();
    return lib;
}

}  // namespace

AudioFields read_general_audio(const std::filesystem::path& file) {
    SF_INFO info{};
    SNDFILE* sound = nullptr;
    {
        // The decoder writes the reason of a failed open into one process-wide slot, so pool
        // threads open one at a time; the reason itself is never read here.
        static std::mutex opening;
        std::lock_guard lock(opening);
        sound = sndfile().open(file.c_str(), SFM_READ, &info);
        if (sound) sndfile().close(sound);
    }
    if (!sound) throw DsError("无法解码音频: " + file.string());
    if (info.samplerate <= 0) throw DsError("无法解码音频: 采样率无效");
    // Seconds first, then milliseconds, rounded half to even: the decoder's own length.
    const double seconds = static_cast<double>(info.frames) / info.samplerate;
    const long long duration = static_cast<long long>(std::nearbyint(seconds * 1000.0));
    return {duration, info.samplerate, info.channels};
}

}  // namespace ds::sync
