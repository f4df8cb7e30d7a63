// The request frame as the platform sees it: retries, address encoding, headers,
// failure texts and the user name, driven through build/ds.
#include <gtest/gtest.h>

#include <fstream>

#include "support/platform_fixture.h"

namespace ds::test {
namespace {

using util::Json;

// Looks at how the client frames its requests: how often and when it tries again, how it encodes
// addresses, which headers it sends and whose name it uses. Clone is the vehicle, mostly with
// datasets that do not exist or are refused, because its first lookup is enough to show the frame.
// Tests bring about the conditions with injected faults, a changed seed or environment variables
// for a single run, then read the request log. That log keeps growing, so a test with several runs
// compares counts before and after.
std::string header(const Json& request, const std::string& name) {
    const Json& headers = request["headers"];
    return headers.contains(name) ? headers[name].get<std::string>() : "<none>";
}

// The names come in the order of the logged headers object, which the check of the header order
// relies on.
std::vector<std::string> header_names(const Json& request) {
    std::vector<std::string> names;
    for (auto it = request["headers"].begin(); it != request["headers"].end(); ++it) names.push_back(it.key());
    return names;
}

// The header names the frame sets, in the order they reached the wire.
std::vector<std::string> frame_header_names(const Json& request) {
    std::vector<std::string> names;
    // Headers added by the HTTP layer, such as Host, are dropped, so tests can compare the
    // complete list that the frame itself sets.
    for (const auto& name : header_names(request))
        if (name == "Content-Type" || name == "role" || name == "companyidentify" || name == "userName" ||
            name == "Authorization" || name == "apikey")
            names.push_back(name);
    return names;
}

TEST(ServiceFrame, FiveAttemptsWithDoublingWaitsOnTheSameEncodedAddress) {
    PlatformFixture platform;
    std::string page;
    // 150 characters of three bytes each and 100 of one byte make 250 characters in 550 bytes. A
    // cut at 200 characters keeps all 150 and 50 of the x; a cut at 200 bytes would split the 67th
    // character, as 66 of them take 198.
    for (int i = 0; i < 150; ++i) page += "错";
    page += std::string(100, 'x');
    // The fault lasts for exactly five answers, so a sixth attempt would get a different reply and
    // show up in the count.
    platform.inject_fault({{"route", "/dataset/getDsByDsName"}, {"count", 5}, {"status", 500}, {"body", page}});

    RunResult r = platform.run_ds({"clone", "你好"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    // 200 characters of the error page, not 200 bytes.
    const std::string expected =
        "命令执行失败,错误：[HTTP 500: " + page.substr(0, 150 * 3) + std::string(50, 'x') + "]";
    EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;

    auto attempts = platform.requests_to("/dataset/getDsByDsName");
    ASSERT_EQ(attempts.size(), 5u);
    // The address is encoded once, before the attempts. Encoding it again for a repeat would turn
    // each %E4 into %25E4.
    for (const auto& a : attempts)
        EXPECT_EQ(a["path"], "/ds/management/dataset/getDsByDsName?dsName=%E4%BD%A0%E5%A5%BD");
    // Entry i - 1 is the wait before attempt i: 0.5 s before the second, 4 s before the fifth, 7.5
    // s in all.
    const double waits[] = {0.5, 1, 2, 4};
    for (size_t i = 1; i < attempts.size(); ++i) {
        double gap = attempts[i]["time"].get<double>() - attempts[i - 1]["time"].get<double>();
        // The gap also contains the time of the request itself, so the upper limit is a full
        // second above the wait, while the lower one allows just 0.05 s for clock differences.
        EXPECT_GE(gap, waits[i - 1] - 0.05) << "before attempt " << i;
        EXPECT_LT(gap, waits[i - 1] + 1.0) << "before attempt " << i;
    }
}

TEST(ServiceFrame, OneFailedAttemptThenARefusalThatIsNotRetried) {
    PlatformFixture platform;
    // The first answer is a server error and is tried again. The second is the platform's real
    // reply that the dataset does not exist, which is final.
    platform.inject_fault({{"route", "/dataset/getDsByDsName"}, {"count", 1}, {"status", 503}, {"body", "busy"}});
    RunResult r = platform.run_ds({"clone", "norvane_phy_nosuch"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("命令执行失败,错误：[数据集不存在,dsName:norvane_phy_nosuch]"), std::string::npos) << r.out;
    auto attempts = platform.requests_to("/dataset/getDsByDsName");
    ASSERT_EQ(attempts.size(), 2u);
    // Injected answers are logged like real ones, so the failed attempt counts as the first of the
    // two.
    EXPECT_EQ(attempts[0]["status"], 503);
    EXPECT_GE(attempts[1]["time"].get<double>() - attempts[0]["time"].get<double>(), 0.45);
}

TEST(ServiceFrame, InternalHeadersInOrderWithoutSecretsOnTheConsole) {
    PlatformFixture platform;
    // Debug output is switched on by option and by variable, because that is when headers are
    // printed and a credential could reach the console.
    RunResult r = platform.run_ds({"--debug", "clone", "norvane_phy_nosuch"}, {{"DS_IS_DEBUG", "DEBUG"}});
    auto requests = platform.requests_to("/dataset/getDsByDsName");
    ASSERT_EQ(requests.size(), 1u);
    const Json& request = requests[0];
    // The whole list is compared, so an added header of the frame, such as apikey, fails the test
    // just as a changed order does.
    EXPECT_EQ(frame_header_names(request),
              (std::vector<std::string>{"Content-Type", "role", "companyidentify", "userName", "Authorization"}));
    EXPECT_EQ(header(request, "Content-Type"), "application/json");
    EXPECT_EQ(header(request, "role"), "norvane");
    EXPECT_EQ(header(request, "companyidentify"), "norvane");
    EXPECT_EQ(header(request, "userName"), PlatformFixture::login_name());
    EXPECT_EQ(header(request, "Authorization"), "<valid>");
    // Both output streams are searched, as debug text could go to either.
    EXPECT_EQ(r.out.find(platform.credential()), std::string::npos);
    EXPECT_EQ(r.err.find(platform.credential()), std::string::npos);
}

TEST(ServiceFrame, UserNameRules) {
    struct Case {
        std::map<std::string, std::string> env;
        std::string user;  // "<none>": no userName header at all
    };
    // The test-prod environment wins over USER and LOGNAME. A custom name counts only when the
    // permission is exactly "allow"; "no" falls back to the login name. Permission without a name
    // drops the header and does not fall back.
    const Case cases[] = {
        {{{"DS_ENV", "test-prod"}, {"USER", "someone"}, {"LOGNAME", "someone"}}, "rd.qatest"},
        {{{"DS_ALLOW_CUSTOM_USER", "allow"}, {"DS_CUSTOM_USER", "alice"}}, "alice"},
        {{{"DS_ALLOW_CUSTOM_USER", "allow"}}, "<none>"},
        {{{"DS_ALLOW_CUSTOM_USER", "no"}, {"DS_CUSTOM_USER", "alice"}}, PlatformFixture::login_name()},
    };
    PlatformFixture platform;
    for (const auto& c : cases) {
        size_t before = platform.requests_to("/dataset/getDsByDsName").size();
        platform.run_ds({"clone", "norvane_phy_nosuch"}, c.env);
        auto requests = platform.requests_to("/dataset/getDsByDsName");
        // The refusal is not tried again, so each run adds exactly one lookup.
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(header(requests.back(), "userName"), c.user) << c.env.begin()->first;
    }
}

TEST(ServiceFrame, SecondNameIsMappedOnceInCentreSt) {
    PlatformFixture platform;
    // The suffixed name is put into both USER and LOGNAME, so the run finds it whichever of the
    // two it reads.
    const std::string second = PlatformFixture::login_name() + "-st";
    const std::string extra = platform.host() + ":" + std::to_string(platform.extra_port());
    RunResult r = platform.run_ds(
        {"--target-idc", "st", "clone", "norvane_phy_nosuch"},
        {{"USER", second}, {"LOGNAME", second}, {"DS_HOST_ST", platform.host()}, {"DS_HOST_MAIN", extra}});
    EXPECT_EQ(r.status, 1) << r.out;
    auto lookups = platform.requests_to("/internal/user/getInfoBySecondName");
    // One mapping request serves the whole run, although other requests need the name too.
    ASSERT_EQ(lookups.size(), 1u);
    EXPECT_EQ(lookups[0]["path"], "/account/internal/user/getInfoBySecondName?user_name=" + second);
    // The mapping request goes out without the frame's headers: the user name they would carry is
    // what it is asking for.
    EXPECT_TRUE(frame_header_names(lookups[0]).empty()) << lookups[0]["headers"].dump();
    auto requests = platform.requests_to("/dataset/getDsByDsName");
    ASSERT_EQ(requests.size(), 1u);
    // Later requests carry the name from the reply, not the suffixed one from the environment.
    EXPECT_EQ(header(requests[0], "userName"), PlatformFixture::login_name());
}

TEST(ServiceFrame, PermissionReplyOrganisationBecomesTheRole) {
    Json seed = PlatformFixture::default_seed();
    // The reference is needed to change the seed itself, and the change must come before the
    // fixture is built from it.
    for (auto& g : seed["groups"])
        if (g["name"] == "speech") g["org"] = "abc";
    PlatformFixture platform(seed);
    platform.run_ds({"clone", "norvane_logic_demo"});
    auto verify = platform.requests_to("/internal/functions/verify");
    ASSERT_EQ(verify.size(), 1u);
    // The permission request still has the default role; the organisation in its reply applies
    // from then on.
    EXPECT_EQ(header(verify[0], "role"), "norvane");
    const double verified_at = verify[0]["time"].get<double>();
    size_t later = 0;
    for (const auto& request : platform.request_log()) {
        // Entries of other kinds are skipped, and so is everything up to and including the
        // permission request, which had no reply to act on yet.
        if (request.value("kind", "") != "http" || request["time"].get<double>() <= verified_at) continue;
        // Operation records are sent on a separate thread, so their headers have no fixed order
        // relative to the permission reply.
        if (request["path"].get<std::string>().find("/operate/log") != std::string::npos) continue;
        ++later;
        EXPECT_EQ(header(request, "role"), "abc") << request["path"];
        EXPECT_EQ(header(request, "companyidentify"), "abc") << request["path"];
    }
    // Without this the test would pass even if no request followed the permission check.
    EXPECT_GT(later, 0u);
}

TEST(ServiceFrame, PermissionRefusalNamesUserAndCodeWithTheGroupLowerCased) {
    PlatformFixture platform;
    RunResult r = platform.run_ds({"clone", "norvane_phy_private_demo"});
    EXPECT_EQ(r.status, 1);
    // The code in the message is the same one sent as detail_code in the request below, so a user
    // can report exactly what was refused.
    EXPECT_NE(r.out.find("命令执行失败,错误：[该账号没有此操作的权限。账号：" + PlatformFixture::login_name() +
                         "，权限编号：phy_ds_clone]"),
              std::string::npos)
        << r.out;
    auto verify = platform.requests_to("/internal/functions/verify");
    // A refused permission is final: it is asked for once and not repeated.
    ASSERT_EQ(verify.size(), 1u);
    EXPECT_EQ(verify[0]["path"], "/account/internal/functions/verify?domain=vision&ds_id=1000002&user_name=" +
                                     PlatformFixture::login_name() + "&detail_code=phy_ds_clone");
}

}  // namespace
}  // namespace ds::test
