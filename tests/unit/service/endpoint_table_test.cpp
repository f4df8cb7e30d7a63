/*
 * Checks which service addresses follow from an idc and a ds_env. internal_endpoints is run over a
 * table of rows and gives an optional, empty for an idc it does not know, while external_endpoints
 * gives its result directly. Both take their host names from hosts(), so the expected texts show
 * which host was picked and which scheme, port and path were put around it.
 */
#include "service/endpoint_table.h"

#include <gtest/gtest.h>

namespace ds::service {
namespace {

// Every role has a different name, so a mix-up shows in the address. The test host carries its own
// port, 81, while hosts such as local, dev and d00 get 18001 for management and 18004 for pushing.
SiteHosts hosts() {
    SiteHosts h;
    h.test = "test:81";
    h.main = "main";
    h.pub = "pub";
    h.beta = "beta";
    h.external = "ext";
    h.d00 = "d00";
    h.d4 = "d4";
    h.d12 = "d12";
    h.st = "st";
    h.dev = "dev";
    h.local = "local";
    h.datasync1 = "sync1";
    h.datasync2 = "sync2";
    // Under d0 these names lead to different rows: alice gets the test host with one push address,
    // bob gets local, and carol gets dev with test as her second push address.
    h.dev_names = {"alice", "bob", "carol"};
    return h;
}

struct Row {
    const char* idc;
    const char* ds_env;
    const char* env;
    const char* management;  // HTTP; the WebSocket address is the same with ws
    // Differs from management for d4, d12 and st: management is on their own host there, but this
    // one stays on main.
    const char* main_management;
    // Compared as a whole, so order and number count: the default test row lists the same address
    // twice, alice's only once.
    std::vector<std::string> file_push;
    const char* search_host;
};

TEST(EndpointTable, InternalRows) {
    const std::string test_push = "ws://test:81/ds/datasync";
    // The idc can outweigh ds_env: beta moves d6 to the beta host but changes nothing for d12, and
    // bob gets d00 instead of local when the idc is d00.
    const Row rows[] = {
        {"d0",
         "",
         "test",
         "http://test:81/ds/management",
         "http://test:81/ds/management",
         {test_push, test_push},
         "test:81"},
        {"",
         "other",
         "test",
         "http://test:81/ds/management",
         "http://test:81/ds/management",
         {test_push, test_push},
         "test:81"},
        {"d0", "alice", "test", "http://test:81/ds/management", "http://test:81/ds/management", {test_push}, "test:81"},
        {"d0",
         "bob",
         "test",
         "http://local:18001/ds/management",
         "http://local:18001/ds/management",
         {"ws://local:18004/ds/datasync", "ws://local:18004/ds/datasync"},
         "test:81"},
        {"d0",
         "carol",
         "test",
         "http://dev:18001/ds/management",
         "http://dev:18001/ds/management",
         {"ws://dev:18004/ds/datasync", test_push},
         "test:81"},
        {"d00",
         "bob",
         "test",
         "http://d00:18001/ds/management",
         "http://d00:18001/ds/management",
         {"ws://d00:18004/ds/datasync"},
         "test:81"},
        {"d000",
         "",
         "test",
         "http://local:18001/ds/management",
         "http://local:18001/ds/management",
         {"ws://local:18004/ds/datasync"},
         "test:81"},
        {"d6",
         "test-prod",
         "prod",
         "http://pub/ds/management",
         "http://pub/ds/management",
         {"ws://pub/ds/datasync"},
         "pub"},
        {"d6",
         "beta",
         "prod",
         "http://beta/ds/management",
         "http://beta/ds/management",
         {"ws://beta/ds/datasync"},
         "beta"},
        {"d6",
         "alice",
         "prod",
         "http://main/ds/management",
         "http://main/ds/management",
         {"ws://sync1:18004/ds/datasync", "ws://sync2:18004/ds/datasync"},
         "main"},
        {"d4",
         "",
         "prod",
         "http://d4:18001/ds/management",
         "http://main/ds/management",
         {"ws://d4:18004/ds/datasync"},
         "main"},
        {"d12",
         "beta",
         "prod",
         "http://d12:18001/ds/management",
         "http://main/ds/management",
         {"ws://d12:18004/ds/datasync"},
         "main"},
        {"st",
         "",
         "prod",
         "http://st:18001/ds/management",
         "http://main/ds/management",
         {"ws://st:18004/ds/datasync"},
         "main"},
    };
    for (const auto& row : rows) {
        // Names the row, such as d0/bob, in each failure below, since the checks carry no text of
        // their own.
        SCOPED_TRACE(std::string(row.idc) + "/" + row.ds_env);
        auto e = internal_endpoints(row.idc, row.ds_env, hosts());
        // Must stop the test here, because reading through an empty optional is undefined.
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->env, row.env);
        EXPECT_EQ(e->management, row.management);
        EXPECT_EQ(e->ws_management, "ws" + std::string(row.management).substr(4));
        EXPECT_EQ(e->main_management, row.main_management);
        EXPECT_EQ(e->file_push, row.file_push);
        EXPECT_EQ(e->search, "http://" + std::string(row.search_host) + "/search");
        EXPECT_EQ(e->acc, "http://" + std::string(row.search_host) + "/account");
    }
    // An unknown idc gives no endpoints at all, unlike an empty one, which takes the test row.
    EXPECT_FALSE(internal_endpoints("d8", "", hosts()).has_value());
    // Case matters: d6 is known, D6 is not.
    EXPECT_FALSE(internal_endpoints("D6", "", hosts()).has_value());
}

TEST(EndpointTable, ExternalEdition) {
    auto local = external_endpoints("d0", true, hosts());
    EXPECT_EQ(local.management, "http://local:18001/ds/external");
    EXPECT_EQ(local.main_management, "http://local:18001/ds/external");
    EXPECT_EQ(local.ws_management, "ws://local:18001/ds/external");
    EXPECT_EQ(local.file_push,
              (std::vector<std::string>{"ws://local:18001/ds/external", "ws://local:18001/ds/external"}));
    // The external edition leaves these three without a value, so callers must check before using
    // them.
    EXPECT_FALSE(local.env || local.search || local.acc);

    // On d6 the scheme changes to https and wss and no port is added, while d0 above uses plain
    // http and ws on port 18001.
    auto kelmor = external_endpoints("d6", true, hosts());
    EXPECT_EQ(kelmor.management, "https://main/ds/external");
    EXPECT_EQ(kelmor.file_push, (std::vector<std::string>{"wss://main/ds/external", "wss://main/ds/external"}));

    // With the flag false and no idc, the ext host is used, also over https and wss.
    auto outside = external_endpoints("", false, hosts());
    EXPECT_EQ(outside.management, "https://ext/ds/external");
    EXPECT_EQ(outside.ws_management, "wss://ext/ds/external");
}

}  // namespace
}  // namespace ds::service
