// The Kaldi archive reader over arbitrary bytes: it measures the archive or fails with
// DsError, and never counts time it did not find.
#include "core/ds_error.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/scratch_dir.h"
#include "sync/probe/ark_parse.h"

namespace ds::fuzz {

int fuzz_kaldi_ark(const uint8_t* data, size_t size) {
    const std::string path = write_scratch_file("input.ark", data, size);
    try {
        const sync::ArkInfo info = sync::parse_ark(path);
        expect(info.total_seconds >= 0, "negative archive length");
        expect(info.sample_rate.has_value() == (info.waveform_entries > 0), "rate without a waveform");
    } catch (const DsError&) {}
    return 0;
}

}  // namespace ds::fuzz
