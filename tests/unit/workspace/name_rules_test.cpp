/*
 * Checks the rules for dataset names, version numbers and path components through the message a
 * user would see. test::user_error runs a call and gives its failure text, or an empty string when
 * it passes, so accepted and refused inputs share one table. The wording is therefore part of what
 * is tested, except for bad relative paths.
 */
#include <gtest/gtest.h>

#include "core/ds_error.h"
#include "support/user_error.h"
#include "workspace/ds_name.h"
#include "workspace/safe_name.h"
#include "workspace/version_check.h"

namespace ds::workspace {
namespace {

// Runs f and gives the failure's message, or "" when it passes.
TEST(DsName, FullNameRules) {
    struct Case {
        const char* type;
        const char* name;
        bool external;
        const char* full;     // expected name, or
        const char* message;  // expected failure
    };
    // Underscores are counted in the full name: "norvane_phy_" already ends in one, so "__a" makes
    // three in a row and is refused. External names get neither the prefix nor this check.
    const Case cases[] = {
        {"phy", "a_b", false, "norvane_phy_a_b", nullptr},
        {"logic", "x-y", false, "norvane_logic_x-y", nullptr},
        {"phy", "__a", false, nullptr, "数据集名称[norvane_phy___a]非法，包含了3个以上且连续的下划线"},
        {"phy", "a___", false, nullptr, "数据集名称[norvane_phy_a___]非法，包含了3个以上且连续的下划线"},
        {"phy", "a---b", false, nullptr, "数据集名称[norvane_phy_a---b]非法，包含了3个以上且连续的中划线"},
        {"phy", "__a", true, "__a", nullptr},
        {"phy", "a---b", true, "a---b", nullptr},
    };
    for (const auto& c : cases) {
        // Each case sets either full or message; a null full means that a failure is expected.
        if (c.full) EXPECT_EQ(full_ds_name("norvane", c.type, c.name, c.external), c.full);
        else EXPECT_EQ(test::user_error([&] { full_ds_name("norvane", c.type, c.name, c.external); }), c.message);
    }
}

TEST(VersionCheck, Rules) {
    struct Case {
        const char* version;
        std::optional<std::string> last;
        std::string message;  // "" when accepted
    };
    // Parts compare as numbers: v1.2.3 is older than v1.2.10 although it sorts later as text. No
    // last version means there is nothing to exceed, and a last version without three parts gives
    // an error of its own.
    const Case cases[] = {
        {"v1.2.3", "v1.2.10", "版本号必须递增，请核对版本号。当前云端最新版本号为：v1.2.10"},
        {"v1.2.1000", "v1.2.10", "每一个小版本最多支持3位数"},
        {"1.2.3", "v1.2.10", "版本号[1.2.3],不符合规范。例: v1.20.111"},
        {"v1.2", "v1.2.10", "版本号[v1.2],不符合规范。例: v1.20.111"},
        {"v1.2.3.4", std::nullopt, "版本号[v1.2.3.4],不符合规范。例: v1.20.111"},
        {"v1.2.3 ", std::nullopt, "版本号[v1.2.3 ],不符合规范。例: v1.20.111"},
        {"v1..3", std::nullopt, "版本号[v1..3],不符合规范。例: v1.20.111"},
        {"v1.2.10", "v1.2.10", "版本已存在,请核对版本号."},
        {"v1.2.11", "v1.2.10", ""},
        {"v2.0.0", "v1.999.999", ""},
        {"v1.01.0", "v1.1.0", ""},  // the same numbers written otherwise pass
        {"v0.0.1", std::nullopt, ""},
        {"v1.0.0", "v1.0", "版本对比异常，请联系管理员"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(test::user_error([&] { check_version_against(c.version, c.last); }), c.message) << c.version;
}

TEST(SafeName, NetworkNamesStayInside) {
    // Dots are refused only when they make up the whole component, so "..a" passes.
    for (const char* ok : {"v1.2.0", "TEMP_VERSION", "norvane_phy_a", "..a", "a.."})
        EXPECT_EQ(test::user_error([&] { checked_component(ok); }), "") << ok;
    for (const char* bad : {"", ".", "..", "../x", "a/b", "/abs"})
        EXPECT_EQ(test::user_error([&] { checked_component(bad); }), std::string("非法路径：") + bad) << bad;
    for (const char* ok : {"sub/a.wav", "a", "a//b", "x/..y/z"})
        EXPECT_EQ(test::user_error([&] { checked_relative_path(ok); }), "") << ok;
    // "a/.." is refused although it would not leave the base directory: any ".." component is
    // enough.
    for (const char* bad : {"", "/etc/passwd", "..", "../x", "a/../../x", "a/.."})
        EXPECT_NE(test::user_error([&] { checked_relative_path(bad); }), "") << bad;
}

}  // namespace
}  // namespace ds::workspace
