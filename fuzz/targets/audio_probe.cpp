// Every audio probe and the WAV chunk walker over arbitrary bytes: each returns its
// fields or fails with DsError.
#include "core/ds_error.h"
#include "fuzz/support/scratch_dir.h"
#include "sync/probe/audio_info.h"
#include "sync/probe/audio_readers.h"
#include "sync/probe/taglib/tag_readers.h"
#include "sync/probe/wav_info.h"

namespace ds::fuzz {
namespace {

template <typename Probe>
void probe(Probe&& run) {
    try {
        run();
    } catch (const DsError&) {}
}

}  // namespace

int fuzz_audio_probe(const uint8_t* data, size_t size) {
    const std::filesystem::path file = write_scratch_file("audio", data, size);
    probe([&] { sync::is_ieee_float_wav(file); });
    probe([&] { sync::get_wav_info(file); });
    probe([&] {
        util::Json attr = {{"format", "wav"}};
        sync::get_audio_info(file, attr);
    });
    // The TagLib readers in this process, not through their module: their parsing is the target.
    probe([&] { sync::taglib::read_mpeg(file); });
    probe([&] { sync::taglib::read_flac(file); });
    probe([&] { sync::taglib::read_ogg(file); });
    probe([&] { sync::read_general_audio(file); });
    return 0;
}

}  // namespace ds::fuzz
