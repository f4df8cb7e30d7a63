// Hand-made RIFF headers: each fixture is the smallest file that shows one rule.
#include "sync/probe/wav_info.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/ds_error.h"
#include "support/user_error.h"
#include "sync/probe/file_attr.h"
#include "unit/sync/audio_fixtures.h"

namespace ds::sync {
namespace {

using fixtures::le16;
using fixtures::le32;

std::string chunk(const std::string& id, const std::string& body, size_t declared = std::string::npos) {
    return id + le32(declared == std::string::npos ? body.size() : declared) + body;
}

std::string fmt_body(unsigned code, unsigned channels, unsigned long rate, unsigned long byte_rate, unsigned bits) {
    return le16(code) + le16(channels) + le32(rate) + le32(byte_rate) + le16(channels * bits / 8) + le16(bits);
}

std::string riff(const std::string& chunks) { return "RIFF" + le32(4 + chunks.size()) + "WAVE" + chunks; }

class WavInfo : public ::testing::Test {
protected:
    std::string write(const std::string& bytes) {
        const auto path = dir_ / ("f" + std::to_string(count_++) + ".wav");
        fixtures::write_bytes(path, bytes);
        return path.string();
    }
    void SetUp() override { std::filesystem::create_directories(dir_); }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_ = std::filesystem::temp_directory_path() / ("ds_wav_test_" + std::to_string(::getpid()));
    int count_ = 0;
};

std::string error_of(const std::string& path) {
    return test::user_error([&] { get_wav_info(path); });
}

TEST_F(WavInfo, FloatDurationFromDataSizeAndByteRate) {
    const std::string fmt = chunk("fmt ", fmt_body(3, 2, 44100, 352800, 32));
    // The data size field is taken as written, not checked against the file's length.
    util::Json info = get_wav_info(write(riff(fmt + chunk("data", "", 176400))));
    EXPECT_EQ(util::dump_json(info),
              "{\"channels\": 2, \"sampleRate\": 44100, \"duration\": 500.0, \"bitsPerSample\": 32, "
              "\"audioFormat\": 3, \"formatName\": \"IEEE Float\"}");

    // Without a data chunk, or with a zero byte rate, the length is 0.
    EXPECT_EQ(util::dump_json(get_wav_info(write(riff(fmt + chunk("LIST", "abcd"))))["duration"]), "0");
    const std::string no_rate = chunk("fmt ", fmt_body(3, 2, 44100, 0, 32));
    EXPECT_EQ(get_wav_info(write(riff(no_rate + chunk("data", "xxxx"))))["duration"], 0);

    util::Json attr = get_file_attr(write(riff(fmt)), false, true, "audio");
    EXPECT_EQ(util::dump_json(attr),
              "{\"size\": 36, \"format\": \"wav\", \"duration\": 0, \"sampleRate\": 44100, "
              "\"channels\": 2, \"bitsPerSample\": 32, \"audioFormat\": 3, "
              "\"formatName\": \"IEEE Float\"}");
}

TEST_F(WavInfo, ChunkWalkSkipsByDeclaredSizeWithoutPadding) {
    // An odd-sized chunk is followed directly by the next one; a short "fmt " chunk is
    // passed over for a later usable one.
    const std::string bytes =
        riff(chunk("junk", "abc") + chunk("fmt ", le16(3) + std::string(12, '\0')) +
             chunk("fmt ", fmt_body(3, 1, 8000, 32000, 32)) + chunk("data", std::string(16000, 'x')));
    const std::string path = write(bytes);
    EXPECT_TRUE(is_ieee_float_wav(path));
    util::Json info = get_wav_info(path);
    EXPECT_EQ(info["sampleRate"], 8000);
    EXPECT_EQ(info["duration"], 500.0);
}

TEST_F(WavInfo, FormatNames) {
    const std::pair<int, const char*> cases[] = {{1, "PCM"},   {3, "IEEE Float"}, {6, "A-law"},
                                                 {7, "μ-law"}, {2, "格式2"},      {65534, "格式65534"}};
    for (const auto& [code, name] : cases) {
        const std::string path = write(riff(chunk("fmt ", fmt_body(code, 1, 8000, 8000, 8))));
        EXPECT_EQ(get_wav_info(path)["formatName"], name);
        EXPECT_EQ(get_wav_info(path)["audioFormat"], code);
    }
}

TEST_F(WavInfo, Failures) {
    const std::string short_fmt = riff(chunk("fmt ", le16(3) + std::string(12, '\0')));
    const std::pair<std::string, const char*> cases[] = {
        {"RIFX" + le32(4) + "WAVE", "不是有效的 WAV 文件"},    {"", "不是有效的 WAV 文件"},
        {"RIFF" + le32(4) + "AVI ", "不是 WAVE 格式"},         {short_fmt, "未找到有效的音频数据"},
        {riff(chunk("data", "abcd")), "未找到有效的音频数据"},
    };
    for (const auto& [bytes, message] : cases) EXPECT_EQ(error_of(write(bytes)), message) << message;

    // A chunk header cut short is an error, not the end of the walk.
    EXPECT_THROW(get_wav_info(write(riff(chunk("fmt ", fmt_body(3, 1, 8000, 8000, 8))) + "dat")), DsError);
    EXPECT_THROW(is_ieee_float_wav(write(riff("") + "fmt " + le16(16))), DsError);

    // The short format chunk still says "float", so the probe goes to our reader and fails:
    // the record keeps size, format and md5 only.
    ::setenv("DS_IS_DEBUG", "DEBUG", 1);
    ::testing::internal::CaptureStdout();
    util::Json attr = get_file_attr(write(short_fmt), true, true, "audio");
    const std::string out = ::testing::internal::GetCapturedStdout();
    ::unsetenv("DS_IS_DEBUG");
    EXPECT_EQ(attr.size(), 3u) << attr;
    EXPECT_NE(out.find("属性获取异常,数据：" + util::dump_json(attr)), std::string::npos) << out;
}

TEST_F(WavInfo, IeeeFloatDetection) {
    const std::pair<std::string, bool> cases[] = {
        {riff(chunk("fmt ", fmt_body(3, 1, 8000, 32000, 32))), true},
        {riff(chunk("fmt ", fmt_body(1, 1, 8000, 16000, 16))), false},
        {riff(chunk("fmt ", fmt_body(0xFFFE, 1, 8000, 32000, 32))), false},
        {riff(chunk("LIST", "ab")), false},                           // no format chunk
        {"RIFX" + le32(0) + "WAVE" + chunk("fmt ", le16(3)), false},  // not RIFF
        {"RIFF" + le32(0) + "WAVX" + chunk("fmt ", le16(3)), false},  // not WAVE
        {"RIF", false},
    };
    for (const auto& [bytes, expected] : cases) EXPECT_EQ(is_ieee_float_wav(write(bytes)), expected) << bytes;
}

}  // namespace
}  // namespace ds::sync
