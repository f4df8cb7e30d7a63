#pragma once
// Kaldi archives whose entries are waveforms ("key RIFF...."). Entries of other kinds
// (matrices, vectors, compressed matrices, text matrices) are read past, not measured.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace ds::sync {

struct ArkInfo {
    std::optional<int64_t> sample_rate;  // of the first waveform entry
    double total_seconds = 0;            // sum over waveform entries of frames / own rate
    std::optional<int> channels;         // of the first waveform entry
    int waveform_entries = 0;
};

// Raises DsError on a file that cannot be read as an archive.
ArkInfo parse_ark(const std::filesystem::path& ark_path);

}  // namespace ds::sync
