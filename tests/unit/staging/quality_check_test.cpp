/*
 * Runs validate_data_quality over a table of samples and checks both its answer and what it
 * prints. A case pairs a file with a dataset, a switch value and annotations; the outcome is
 * either acceptance without output or refusal with exactly one warning line. An unseen file has to
 * exist whatever the switch says, while the audio rules need an audio dataset and the switch on.
 * Two small files are made in a temporary directory and the other existing ones come from the
 * shared audio fixtures.
 */
#include "staging/quality_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "staging/quality_switch.h"
#include "unit/sync/audio_fixtures.h"

namespace ds::staging {
namespace {

using util::Json;

// A null sample_rate leaves out annotation.audio entirely, which is how a case says that the
// dataset's rate is unknown.
Json dataset(const char* file_type, Json sample_rate = nullptr) {
    Json info = {{"dsName", "d"}, {"fileType", {file_type}}, {"annotation", {{"type", "asr"}}}};
    if (!sample_rate.is_null()) info["annotation"]["audio"] = {{"acoustic", {{"sample_rate", sample_rate}}}};
    return info;
}

// Times are in seconds: mono.wav lasts 500 ms, so a span ending at 0.6 runs past its end.
Json spans(std::initializer_list<std::pair<double, double>> list) {
    Json entries = Json::array();
    for (const auto& [begin, end] : list)
        entries.push_back({{"timestamp", {{"begin_time", begin}, {"end_time", end}}}});
    return entries;
}

class QualityCheck : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(root_ / ".ds_cache");
        // A float WAV header without samples: readable, length 0.
        const std::string fmt = "fmt " + fixtures::le32(16) + fixtures::le16(3) + fixtures::le16(1) +
                                fixtures::le32(8000) + fixtures::le32(32000) + fixtures::le16(4) + fixtures::le16(32);
        // The RIFF size counts the 4 bytes of WAVE plus the 24-byte fmt chunk, 28 in all, and no
        // data chunk follows. The fmt fields agree with each other: 8000 frames of 4 bytes make
        // 32000 bytes a second.
        fixtures::write_bytes(root_ / "silent.wav", "RIFF" + fixtures::le32(4 + fmt.size()) + "WAVE" + fmt);
        fixtures::write_bytes(root_ / "raw.pcm", std::string(1000, '\x07'));
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    // Looks in root_ first, which finds silent.wav and raw.pcm. A name starting with missing also
    // resolves there, where nothing creates it, instead of going to the fixture lookup.
    std::string local(const std::string& name) {
        if (std::filesystem::exists(root_ / name) || name.starts_with("missing")) return (root_ / name).string();
        return fixtures::audio_fixture(name);
    }

    // The process id keeps test processes that run side by side apart, as TearDown deletes the
    // whole tree.
    const std::filesystem::path root_ =
        std::filesystem::temp_directory_path() / ("ds_quality_" + std::to_string(::getpid()));
};

// Several cases pin a limit. For float.wav an end of 0.5 passes and 0.5001 is refused; a span
// whose begin equals its end passes; with spans 0.3 to 0.1 and 0 to 0.9, the reversed first entry
// is reported and not the overrun of the second.
TEST_F(QualityCheck, RulesInOrder) {
    const Json no_annotation = nullptr;
    struct Case {
        const char* file;
        Json ds_info;
        const char* switch_value;  // nullptr: no switch file
        bool seen;
        Json annotation;
        const char* warning;  // "" when the sample may be staged; "{}" stands for the sample's path
    };
    const Case cases[] = {
        // The file must exist, whatever the dataset or switch.
        {"missing.wav", dataset("text"), "off", false, no_annotation, "样本文件{}不存在,跳过样本"},
        {"missing.wav", dataset("audio", 16000), "on", false, no_annotation, "样本文件{}不存在,跳过样本"},
        {"missing.wav", dataset("text"), "on", true, no_annotation, ""},
        // Audio checks run only for audio datasets with the switch on (a missing file is on).
        {"cut.wav", dataset("audio"), "off", false, no_annotation, ""},
        {"silent.wav", dataset("audio"), "off", false, no_annotation, ""},
        {"cut.wav", dataset("audio"), "ON", false, no_annotation, ""},
        {"cut.wav", dataset("text"), "on", false, no_annotation, ""},
        {"cut.wav", dataset("audio"), "on", false, no_annotation, "样本文件{}格式损坏,跳过样本"},
        {"empty.wav", dataset("audio"), nullptr, false, no_annotation, "样本文件{}格式损坏,跳过样本"},
        {"silent.wav", dataset("audio"), "on", false, no_annotation, "样本文件{}的时长为0,跳过样本"},
        // Sample rate against the dataset's acoustic annotation, when both are known.
        {"mono.wav", dataset("audio", 8000), "on", false, no_annotation, "样本文件{}的采样率与实际音频不一致,跳过样本"},
        {"mono.wav", dataset("audio", 16000), "on", false, no_annotation, ""},
        {"mono.wav", dataset("audio"), "on", false, no_annotation, ""},
        {"tone.opus", dataset("audio", 8000), "on", false, no_annotation, ""},
        // Raw PCM is taken without probing or timestamp rules.
        {"raw.pcm", dataset("audio", 8000), "on", false, Json::array({Json::object(), Json::object()}), ""},
        // Long audio (mono.wav lasts 500 ms): rules apply from two entries on, in entry order.
        {"mono.wav", dataset("audio"), "on", false, spans({{0, 0.2}, {0.2, 0.6}}),
         "长音频样本文件{}标注的end_time超出音频时长,跳过样本"},
        {"mono.wav", dataset("audio"), "on", false, spans({{0, 0.25}, {0.25, 0.5}}), ""},
        {"mono.wav", dataset("audio"), "on", false, spans({{0, 0.6}}), ""},
        {"mono.wav", dataset("audio"), "on", false, spans({{0.1, 0.1}, {0.3, 0.3}}), ""},
        {"mono.wav", dataset("audio"), "on", false, spans({{0.3, 0.1}, {0, 0.9}}),
         "长音频样本文件{}标注的end_time小于begin_time,跳过样本"},
        {"mono.wav", dataset("audio"), "on", false, Json::array({spans({{0, 0.1}})[0], {{"text", "x"}}}),
         "长音频样本文件{}缺失begin_time/end_time,跳过样本"},
        {"mono.wav", dataset("audio"), "on", false,
         Json::array({spans({{0, 0.1}})[0], {{"timestamp", {{"begin_time", 0.2}}}}}),
         "长音频样本文件{}缺失begin_time/end_time,跳过样本"},
        {"float.wav", dataset("audio", 44100), "on", false, spans({{0, 0.2}, {0.2, 0.5}}), ""},
        {"float.wav", dataset("audio", 44100), "on", false, spans({{0, 0.2}, {0.2, 0.5001}}),
         "长音频样本文件{}标注的end_time超出音频时长,跳过样本"},
    };
    const auto switch_path = root_ / ".ds_cache" / "data_quality_switch";
    int index = 0;
    for (const auto& c : cases) {
        // Clears the value of the previous case, so that a nullptr switch really means no file.
        std::filesystem::remove(switch_path);
        if (c.switch_value) fixtures::write_bytes(switch_path, c.switch_value);
        const std::string file = local(c.file);
        const std::string shown = "sub/" + std::string(c.file) + ":12";  // as the sample wrote it
        std::set<std::string> seen;
        // The set holds resolved paths; a file already in it passes even when it does not exist.
        if (c.seen) seen.insert(file);
        // The warning has to quote this path and not the resolved one in file, so the two must
        // differ for the check to mean anything.
        const Json attribute = {{"path", shown}};
        QualityContext context{c.ds_info, switch_path};

        ::testing::internal::CaptureStdout();
        // A JSON null in the table is turned into a null pointer, which stands for a sample
        // without annotations.
        const bool staged =
            validate_data_quality(seen, file, attribute, c.annotation.is_null() ? nullptr : &c.annotation, context);
        const std::string out = ::testing::internal::GetCapturedStdout();

        std::string warning = c.warning;
        if (auto at = warning.find("{}"); at != std::string::npos) warning.replace(at, 2, shown);
        EXPECT_EQ(staged, warning.empty()) << "case " << index << " " << c.file;
        if (warning.empty()) {
            EXPECT_EQ(out, "") << "case " << index;
        } else {
            EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << "case " << index << out;
            EXPECT_NE(out.find("WARN"), std::string::npos) << "case " << index;
            // Compares just the end of the line, so whatever the logger puts before the message
            // does not matter.
            EXPECT_TRUE(out.ends_with(warning + "\n")) << "case " << index << ": " << out;
        }
        ++index;
    }
}

}  // namespace
}  // namespace ds::staging
