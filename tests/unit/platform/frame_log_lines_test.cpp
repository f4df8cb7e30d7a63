#include "frame_log_lines.h"

#include <gtest/gtest.h>

#include "request_log.h"

namespace ds::platform {
namespace {

// The line without its time stamp, which differs between two calls.
std::string unstamped(const std::string& line) {
    EXPECT_EQ(line.rfind("{\"time\": ", 0), 0U) << line;
    return line.substr(line.find(", "));
}

// Byte for byte the line the whole entry gives through the request log, for paths that need
// escaping and for every shape of the members that follow.
TEST(FrameLogLines, WriteWhatTheWholeEntryWouldGive) {
    const std::string paths[] = {"/version/file/pull?userName=root&dsId=7&version=v1.0.0",
                                 "/ds/push?comment=\"quoted\"\\back\tand 数据 \U0001F600", ""};
    const util::Json rests[] = {
        util::Json::object(),
        {{"text", "START_FILE:/a/b.wav:12"}},
        {{"text", "{\"k\": 1}"}, {"json", {{"k", 1}}}, {"fault", true}},
        {{"code", 1000}, {"reason", "原因"}},
        {{"fault", true}, {"sent_bytes", 123456789012LL}},
    };
    for (const auto& path : paths) {
        FrameLogLines lines(path);
        for (bool out : {false, true}) {
            auto direction = out ? FrameDirection::out : FrameDirection::in;
            for (const auto& rest : rests) {
                util::Json entry = {
                    {"kind", "ws"}, {"path", path}, {"direction", out ? "out" : "in"}, {"type", "text"}};
                for (auto it = rest.begin(); it != rest.end(); ++it) entry[it.key()] = it.value();
                EXPECT_EQ(unstamped(lines.line(direction, "text", rest)), unstamped(RequestLog::line(entry)))
                    << path << " " << rest.dump();
            }
            util::Json binary = {
                {"kind", "ws"}, {"path", path}, {"direction", out ? "out" : "in"}, {"type", "binary"}, {"size", 16384}};
            EXPECT_EQ(unstamped(lines.binary_line(direction, 16384)), unstamped(RequestLog::line(binary))) << path;
        }
    }
}

}  // namespace
}  // namespace ds::platform
