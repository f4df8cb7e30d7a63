/*
 * Runs the "test" command through the command table and checks that its last output line is the
 * JSON record get_file_attr gives for the same file.
 */
#include "sync/probe/file_probe_report.h"

#include <gtest/gtest.h>

#include "app/command_table.h"
#include "sync/probe/file_attr.h"
#include "unit/sync/audio_fixtures.h"

namespace ds::sync {
namespace {

TEST(FileProbeReport, TestCommandPrintsTheRecordAsLastLine) {
    const std::string file = fixtures::audio_fixture("float.wav");
    cli::ParsedArgs args;
    args.command_path = {"test"};
    args.handler = "test";
    args.values["path"] = file;
    ::testing::internal::CaptureStdout();
    find_handler("test")(args);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(out.ends_with("\n"));
    // The search starts before the final newline. If there is no earlier one, npos + 1 wraps to 0
    // and the whole output is taken.
    const std::string last = out.substr(out.rfind('\n', out.size() - 2) + 1);
    EXPECT_EQ(last, util::dump_json(get_file_attr(file, true, true, "audio")) + "\n");
    EXPECT_EQ(util::Json::parse(last)["formatName"], "IEEE Float");
}

}  // namespace
}  // namespace ds::sync
