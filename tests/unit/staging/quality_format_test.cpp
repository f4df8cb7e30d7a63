/*
 * Checks that check_file_format judges audio files by their extension and prints a warning when it
 * refuses one, while the text and feature cases pass whatever the extension.
 */
#include "staging/quality_format.h"

#include <gtest/gtest.h>

namespace ds::staging {
namespace {

TEST(QualityFormat, AllowedExtensionsByFileType) {
    // Case is ignored when matching, but the warning quotes the extension as written. Just the
    // last one counts, so x.tar.GZ is judged as .GZ, and a file named .wav is a dot file whose
    // extension is empty.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        // file type, local file, warning ("" when allowed)
        {"audio", "/d/a.WAV", ""},
        {"audio", "/d/b.opus", ""},
        {"audio", "/d/c.pcm", ""},
        {"audio", "/d/a",
         "样本文件格式非法[],跳过样本. 允许的文件格式:.ogg .mp3 .wav .ark .flac .pcm .opus,非法样本文件路径:/d/a"},
        {"audio", "/d/x.tar.GZ",
         "样本文件格式非法[.GZ],跳过样本. 允许的文件格式:.ogg .mp3 .wav .ark .flac .pcm "
         ".opus,非法样本文件路径:/d/x.tar.GZ"},
        {"audio", "/d/.wav",
         "样本文件格式非法[],跳过样本. 允许的文件格式:.ogg .mp3 .wav .ark .flac .pcm .opus,非法样本文件路径:/d/.wav"},
        {"text", "/d/a", ""},
        {"feature", "/d/a.exe", ""},
    };
    for (const auto& [type, file, warning] : cases) {
        ::testing::internal::CaptureStdout();
        const bool allowed = check_file_format(type, file);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(allowed, std::string(warning).empty()) << file;
        if (allowed) {
            EXPECT_EQ(out, "") << file;
        } else {
            EXPECT_NE(out.find("WARN"), std::string::npos);
            EXPECT_TRUE(out.ends_with(std::string(warning) + "\n")) << out;
        }
    }
}

}  // namespace
}  // namespace ds::staging
