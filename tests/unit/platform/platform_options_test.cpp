// The option table the ds-platform manual page is made from must name only options the
// command line accepts.
#include <gtest/gtest.h>

#include "platform_options.h"

namespace ds::platform {
namespace {

TEST(PlatformOptions, EveryDocumentedOptionIsAccepted) {
    ASSERT_FALSE(platform_option_docs().empty());
    for (const auto& doc : platform_option_docs()) {
        std::vector<std::string> args{"--data", "d", doc.flag};
        if (!doc.value.empty()) args.push_back(doc.value == "ADDR" ? "127.0.0.1" : doc.value == "N" ? "1" : "x");
        std::string error;
        EXPECT_TRUE(parse_platform_options(args, error).has_value()) << doc.flag << ": " << error;
    }
    std::string error;
    EXPECT_FALSE(parse_platform_options({"--data", "d", "--bogus"}, error).has_value());
}

}  // namespace
}  // namespace ds::platform
