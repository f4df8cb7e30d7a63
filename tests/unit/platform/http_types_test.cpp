/*
 * Pins down how a request target is split and decoded, and which peer addresses count as local.
 */
#include "http_types.h"

#include <gtest/gtest.h>

namespace ds::platform {
namespace {

TEST(HttpTypes, TargetSplitsIntoDecodedPathAndQuery) {
    HttpRequest r;
    r.target = "/ds/management/dataset/getDsByDsName?dsName=%E4%BD%A0%E5%A5%BD&ignoreTemp=&x=a%2Bb+c&dsName=second";
    // Fills path and the parameters from target, so it has to run before they are read.
    parse_target(r);
    EXPECT_EQ(r.path, "/ds/management/dataset/getDsByDsName");
    EXPECT_EQ(r.param("dsName"), "你好") << "first occurrence wins";
    EXPECT_TRUE(r.has_param("ignoreTemp"));
    EXPECT_EQ(r.param("ignoreTemp"), "");
    EXPECT_EQ(r.param("x"), "a+b+c") << "'+' is not a space here";
    EXPECT_FALSE(r.has_param("missing"));
}

// Decoding is a single pass: "%2541" gives "%41", not "A". An incomplete or non-hex escape stays
// as written.
TEST(HttpTypes, PercentDecodeLeavesBrokenEscapes) {
    const std::pair<const char*, const char*> cases[] = {
        {"%41%62", "Ab"}, {"100%", "100%"}, {"%4", "%4"}, {"%zz1", "%zz1"}, {"%2541", "%41"}, {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(percent_decode(in), out) << in;
}

// The whole 127 block counts, also in IPv6-mapped form, but "1270.0.0.1" shows that a bare "127"
// prefix is not enough.
TEST(HttpTypes, LoopbackPeers) {
    for (const char* yes : {"127.0.0.1", "127.45.3.9", "::1", "::ffff:127.0.0.1"})
        EXPECT_TRUE(is_loopback_address(yes));
    for (const char* no : {"10.0.0.1", "128.0.0.1", "::ffff:10.1.1.1", "", "1270.0.0.1"})
        EXPECT_FALSE(is_loopback_address(no)) << no;
}

}  // namespace
}  // namespace ds::platform
