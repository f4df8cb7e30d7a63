// The developer test command probes one file with the real binary: the attribute record is
// the last line of output. It sends nothing, so no platform is needed.
#include <gtest/gtest.h>

#include <fstream>

#include "e2e/entry_process.h"
#include "unit/sync/audio_fixtures.h"
#include "util/json_writer.h"
#include "util/md5.h"

namespace ds::e2e {
namespace {

TEST(ProbeCommand, PrintsTheRecordLastAndReportsUnreadableAudioInDebugMode) {
    EntrySandbox box;
    box.env["DS_TEST"] = "1";

    const std::string ieee_file = fixtures::audio_fixture("float.wav");
    auto ieee = box.run({"test", "--path", ieee_file});
    ASSERT_EQ(ieee.status, 0) << ieee.out << ieee.err;
    auto record = util::Json::parse(lines_of(ieee.out).back());
    // Compares the whole record as text, so key order and 500.0 as a float are fixed too. The
    // duration is in milliseconds: 44,100 samples of 2 channels and 4 bytes are 352,800 bytes a
    // second, and half a second is 176,400 of the 176,458 bytes.
    EXPECT_EQ(util::dump_json(record),
              "{\"size\": 176458, \"format\": \"wav\", \"md5\": \"" + util::get_file_md5(ieee_file) +
                  "\", \"duration\": 500.0, \"sampleRate\": 44100, \"channels\": 2, "
                  "\"bitsPerSample\": 32, \"audioFormat\": 3, \"formatName\": \"IEEE Float\"}");

    // Set only now, so the run above was made without it.
    box.env["DS_IS_DEBUG"] = "DEBUG";
    const std::string cut_file = fixtures::audio_fixture("cut.flac");
    auto cut = box.run({"test", "--path", cut_file});
    ASSERT_EQ(cut.status, 0) << cut.out << cut.err;
    const auto lines = lines_of(cut.out);
    // Guards the index below, where size() - 2 would wrap around for a single line.
    ASSERT_GE(lines.size(), 2u);
    // Audio that cannot be read still exits with 0; the record just lacks the audio fields.
    EXPECT_EQ(lines.back(), "{\"size\": 20, \"format\": \"flac\", \"md5\": \"" + util::get_file_md5(cut_file) + "\"}");
    EXPECT_TRUE(lines[lines.size() - 2].ends_with("DEBUG 属性获取异常,数据：" + lines.back())) << cut.out;

    auto missing = box.run({"test", "--path", "/nonexistent/a.wav"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("[Errno 2] No such file or directory: '/nonexistent/a.wav'"), std::string::npos)
        << missing.out;
}

TEST(ProbeCommand, TimesTheValidationStepsOfASampleFile) {
    EntrySandbox box;
    box.env["DS_TEST"] = "1";
    const auto file = box.dir() / "samples.jsonl";
    {
        // The inner block closes the stream, so both lines are written out before the command
        // reads them. The second has no sample_id.
        std::ofstream out(file);
        out << "{\"sample_id\": \"a\"}\n{\"x\": 1}\n";
    }
    auto run = box.run({"test", "--path", file.string()});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("读取 2 行"), std::string::npos) << run.out;
    // Only the label is matched; the count after it is left open.
    EXPECT_NE(run.out.find("不合法行数: "), std::string::npos) << run.out;
}

}  // namespace
}  // namespace ds::e2e
