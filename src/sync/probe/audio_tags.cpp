// MP3, FLAC and Ogg are read by the TagLib module, loaded the first time such a file is probed:
// TagLib and the C++ runtime it needs stay out of every other run of ds.
#include <dlfcn.h>

#include <string>

#include "core/ds_error.h"
#include "sync/probe/audio_readers.h"
#include "sync/probe/audio_tags_abi.h"
#include "util/program_dir.h"

namespace ds::sync {
namespace {

namespace fs = std::filesystem;

// Only beside the running program, or where it is installed relative to it: no search path,
// working directory or environment decides which code is loaded.
DsAudioTagsRead load_module() {
    std::error_code ec;
    const fs::path dir = util::program_dir();
    if (!dir.empty()) {
        for (const fs::path& candidate :
             {dir / DS_AUDIO_TAGS_MODULE_FILE, dir / DS_AUDIO_TAGS_INSTALLED_DIR / DS_AUDIO_TAGS_MODULE_FILE}) {
            if (!fs::is_regular_file(candidate, ec)) continue;
            void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) continue;
            if (auto read = reinterpret_cast<DsAudioTagsRead>(::dlsym(handle, DS_AUDIO_TAGS_READ_SYMBOL))) return read;
            ::dlclose(handle);
        }
    }
    throw DsError(std::string("无法加载音频解码库: ") + DS_AUDIO_TAGS_MODULE_FILE);
}

AudioFields read_with_module(DsAudioTagsContainer container, const fs::path& file) {
    // A failed load throws out of the initialiser, so the next file tries again.
    static const DsAudioTagsRead read = load_module();
    DsAudioTags tags{};
    if (!read(container, file.c_str(), &tags)) throw DsError(tags.error);
    return {tags.duration, tags.sample_rate > 0 ? util::Json(tags.sample_rate) : util::Json(nullptr), tags.channels};
}

}  // namespace

AudioFields read_mpeg_audio(const fs::path& file) { return read_with_module(DS_AUDIO_TAGS_MPEG, file); }
AudioFields read_flac_audio(const fs::path& file) { return read_with_module(DS_AUDIO_TAGS_FLAC, file); }
AudioFields read_ogg_audio(const fs::path& file) { return read_with_module(DS_AUDIO_TAGS_OGG, file); }

}  // namespace ds::sync
