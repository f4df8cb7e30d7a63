// Kaldi archives written by the test: waveform entries are embedded WAV files, and
// entries of other kinds must be read past exactly for later waveforms to count.
#include "sync/probe/ark_parse.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/ds_error.h"
#include "support/text_files.h"
#include "sync/probe/file_attr.h"
#include "unit/sync/audio_fixtures.h"

namespace ds::sync {
namespace {

using fixtures::le32;

std::string kaldi_int(unsigned long value) { return std::string(1, '\4') + le32(value); }

std::string float_matrix(unsigned rows, unsigned cols) {
    return std::string("\0B", 2) + "FM " + kaldi_int(rows) + kaldi_int(cols) + std::string(rows * cols * 4, '\x3f');
}
std::string double_vector(unsigned size) {
    return std::string("\0B", 2) + "DV " + kaldi_int(size) + std::string(size * 8, '\x40');
}
std::string compressed_matrix(unsigned rows, unsigned cols) {  // per-column headers, then a byte per value
    return std::string("\0B", 2) + "CM " + le32(0) + le32(0x3f800000) + le32(rows) + le32(cols) +
           std::string(cols * 8, '\x01') + std::string(rows * cols, 'R');
}
std::string int_vector(unsigned size) {
    std::string out = std::string("\0B", 2) + kaldi_int(size);
    for (unsigned i = 0; i < size; ++i) out += kaldi_int(0x46464952);  // "RIFF" as data must not confuse
    return out;
}

class ArkParse : public ::testing::Test {
protected:
    std::string write(const std::string& bytes) {
        const auto path = dir_ / ("a" + std::to_string(count_++) + ".ark");
        fixtures::write_bytes(path, bytes);
        return path.string();
    }
    void SetUp() override { std::filesystem::create_directories(dir_); }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_ = std::filesystem::temp_directory_path() / ("ds_ark_test_" + std::to_string(::getpid()));
    int count_ = 0;
    const std::string mono_ = test::read_text(fixtures::audio_fixture("mono.wav"));      // 8001 @ 16 kHz
    const std::string stereo_ = test::read_text(fixtures::audio_fixture("stereo.wav"));  // 2001 @ 8 kHz, 2 ch
};

TEST_F(ArkParse, WaveformsCountAndOtherEntriesAreReadPast) {
    const std::string others[] = {float_matrix(3, 2), double_vector(5), compressed_matrix(4, 3), int_vector(2),
                                  "[ 1 2 3\n 4 5 6 ]\n"};
    for (const auto& other : others) {
        const std::string path = write("utt1 " + mono_ + "feat " + other + "utt2 " + stereo_);
        ArkInfo info = parse_ark(path);
        EXPECT_EQ(info.sample_rate, 16000);
        EXPECT_EQ(info.channels, 1);
        EXPECT_EQ(info.waveform_entries, 2);
        EXPECT_DOUBLE_EQ(info.total_seconds, 8001.0 / 16000 + 2001.0 / 8000);
    }
    // The first waveform fixes rate and channels even after a non-waveform entry.
    util::Json attr =
        get_file_attr(write("m " + float_matrix(1, 1) + "s " + stereo_ + "u " + mono_), false, true, "audio");
    EXPECT_DOUBLE_EQ(attr["duration"].get<double>(), (2001.0 / 8000 + 8001.0 / 16000) * 1000);
    EXPECT_EQ(attr["sampleRate"], 8000);
    EXPECT_EQ(attr["channels"], 2);
}

TEST_F(ArkParse, ArchiveWithoutWaveforms) {
    util::Json attr = get_file_attr(write("m1 " + float_matrix(2, 2) + "m2 " + double_vector(1)), false, true, "audio");
    EXPECT_EQ(util::dump_json(attr),
              "{\"size\": 55, \"format\": \"ark\", \"duration\": 0, \"sampleRate\": null, "
              "\"channels\": null}");
    EXPECT_EQ(parse_ark(write("")).waveform_entries, 0);
}

TEST_F(ArkParse, DamagedArchivesRaise) {
    const std::string cases[] = {
        "utt1 " + mono_.substr(0, mono_.size() - 10),  // waveform cut short
        "feat " + float_matrix(3, 2).substr(0, 20),    // matrix cut short
        "feat " + std::string("\0BXX ", 5),            // unknown binary kind
        "utt1",                                        // key without value
        "feat [ 1 2 3",                                // text matrix never closed
    };
    for (const auto& bytes : cases) EXPECT_THROW(parse_ark(write(bytes)), DsError) << bytes.substr(0, 8);
}

}  // namespace
}  // namespace ds::sync
