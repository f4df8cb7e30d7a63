// Probes on real files made by sox and ffmpeg.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include <unistd.h>

#include "sync/probe/audio_info.h"
#include "sync/probe/file_attr.h"
#include "unit/sync/audio_fixtures.h"

namespace ds::sync {
namespace {

using fixtures::audio_fixture;
using util::Json;

std::string md5sum_of(const std::string& path) {
    std::string command = "md5sum '" + path + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    char out[33] = {};
    size_t n = std::fread(out, 1, 32, pipe);
    ::pclose(pipe);
    return std::string(out, n);
}

// Exact expectations: the generators wrote known frame counts, and these readers take
// durations from exact counts (fractional) or round the decoder's length (whole ms).
TEST(AudioProbe, DurationsRatesAndChannelsByFormat) {
    struct Case {
        const char* file;
        Json duration;
        Json sample_rate;
        int channels;
    };
    const Case cases[] = {
        {"mono.wav", 500, 16000, 1},        // 8001 frames: 500.0625 ms, rounded by the decoder
        {"stereo.wav", 250, 8000, 2},       // 2001 frames: 250.125 ms
        {"extensible.wav", 500, 44100, 2},  // float in an extensible header: general decoder
        {"float.wav", 500.0, 44100, 2},     // IEEE float: our reader, fractional
        {"tone.flac", 771.5625, 16000, 1},  // 12345 sample frames
        {"tone.ogg", 500.0, 16000, 1},      // last granule 8000
        {"tone.opus", 500.0, nullptr, 1},   // (last granule - pre-skip) / 48000; no rate reported
        {"vorbis.opus", 500.0, 16000, 1},   // Vorbis under .opus: the fallback reader
    };
    for (const auto& c : cases) {
        Json attr = get_file_attr(audio_fixture(c.file), false, true, "audio");
        EXPECT_EQ(attr["duration"], c.duration) << c.file << " " << attr;
        EXPECT_EQ(attr["duration"].is_number_float(), c.duration.is_number_float()) << c.file;
        EXPECT_EQ(attr["sampleRate"], c.sample_rate) << c.file;
        EXPECT_EQ(attr["channels"], c.channels) << c.file;
    }
}

// MP3 lengths count whole frames from the Xing/Info header (or the audio bytes at the
// bitrate), so they include the encoder's delay (576 + 529 samples for LAME) and the
// padding of the last frame (under one 576-sample frame at 16 kHz): at most
// 1105 + 576 samples = 105.0625 ms beyond the 500 ms the generator asked for.
TEST(AudioProbe, Mp3LengthsAreFrameCountsWithinEncoderDelay) {
    const double frame_ms = 576 * 1000.0 / 16000;
    for (const char* file : {"cbr.mp3", "bare.mp3", "vbr.mp3"}) {
        Json attr = get_file_attr(audio_fixture(file), false, true, "audio");
        ASSERT_TRUE(attr.contains("duration")) << file;
        const double duration = attr["duration"].get<double>();
        EXPECT_GE(duration, 500.0) << file;
        EXPECT_LE(duration, 500.0 + (1105 + 576) * 1000.0 / 16000) << file;
        EXPECT_EQ(attr["sampleRate"], 16000) << file;
        EXPECT_EQ(attr["channels"], 1) << file;
        if (std::string(file) != "bare.mp3") {
            // A frame count from the header gives a whole number of frames.
            const double frames = duration / frame_ms;
            EXPECT_DOUBLE_EQ(frames, std::round(frames)) << file;
        }
    }
}

TEST(AudioProbe, RecordKeepsFieldOrderAndMd5MatchesMd5sum) {
    const std::string file = audio_fixture("mono.wav");
    Json attr = get_file_attr(file, true, true, "audio");
    EXPECT_EQ(util::dump_json(attr), "{\"size\": 16046, \"format\": \"wav\", \"md5\": \"" + md5sum_of(file) +
                                         "\", \"duration\": 500, \"sampleRate\": 16000, \"channels\": 1}");

    Json ieee = get_file_attr(audio_fixture("float.wav"), true, true, "audio");
    std::vector<std::string> keys;
    for (const auto& item : ieee.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"size", "format", "md5", "duration", "sampleRate", "channels",
                                              "bitsPerSample", "audioFormat", "formatName"}));
    EXPECT_EQ(ieee["bitsPerSample"], 32);
    EXPECT_EQ(ieee["audioFormat"], 3);
    EXPECT_EQ(ieee["formatName"], "IEEE Float");
}

// Damaged and empty files keep size, format and md5, lose the audio fields, and say so
// on the debug channel.
TEST(AudioProbe, UnreadableAudioKeepsPlainFieldsAndPrintsDebugLine) {
    ::setenv("DS_IS_DEBUG", "DEBUG", 1);
    for (const char* file : {"cut.wav", "cut.flac", "cut.mp3", "empty.wav", "empty.flac"}) {
        ::testing::internal::CaptureStdout();
        Json attr = get_file_attr(audio_fixture(file), true, true, "audio");
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_FALSE(attr.contains("duration")) << file << " " << attr;
        EXPECT_EQ(attr.size(), 3u) << file;
        EXPECT_NE(out.find("DEBUG"), std::string::npos) << file;
        EXPECT_NE(out.find("属性获取异常,数据：" + util::dump_json(attr) + "\n"), std::string::npos) << file << out;
    }
    ::unsetenv("DS_IS_DEBUG");
}

TEST(AudioProbe, ProbeFailureRaisesAndLeavesRecordUnchanged) {
    Json attr = {{"size", 3}, {"format", "mp3"}};
    EXPECT_ANY_THROW(get_audio_info(audio_fixture("cut.mp3"), attr));
    EXPECT_EQ(attr, (Json{{"size", 3}, {"format", "mp3"}}));
    // Headerless PCM goes to the general decoder, which cannot know its layout.
    const auto raw = std::filesystem::temp_directory_path() / ("ds_probe_raw_" + std::to_string(::getpid()) + ".pcm");
    fixtures::write_bytes(raw, std::string(3200, '\x01'));
    Json pcm = {{"format", "pcm"}};
    EXPECT_ANY_THROW(get_audio_info(raw, pcm));
    std::filesystem::remove(raw);
}

// The staging pool probes files on several threads; files the general decoder refuses are
// refused on each, with nothing shared between them (under ThreadSanitizer: no race).
TEST(AudioProbe, FilesTheDecoderRefusesAreRefusedOnEveryThread) {
    const auto raw = std::filesystem::temp_directory_path() / ("ds_probe_many_" + std::to_string(::getpid()) + ".pcm");
    fixtures::write_bytes(raw, std::string(3200, '\x01'));
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                Json pcm = {{"format", "pcm"}};
                try {
                    get_audio_info(raw, pcm);
                } catch (const std::exception&) {
                    ++refused;
                }
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(refused.load(), 100);
    std::filesystem::remove(raw);
}

TEST(FileAttr, TypeAttributesByFileType) {
    const std::string file = audio_fixture("mono.wav");
    EXPECT_EQ(get_file_attr(file, true, true, "text")["word_count"], 0);
    EXPECT_FALSE(get_file_attr(file, false, true, "text").contains("word_count"));
    EXPECT_EQ(get_file_attr(file, true, true, "image").size(), 3u);
    EXPECT_EQ(get_file_attr(file).size(), 2u);
    EXPECT_FALSE(get_file_attr(file, false, false, "audio").contains("duration"));
    try {
        get_file_attr("/nonexistent/x.wav");
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "[Errno 2] No such file or directory: '/nonexistent/x.wav'");
    }
}

}  // namespace
}  // namespace ds::sync
