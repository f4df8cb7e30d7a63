// Edition and data-centre selection as a whole run shows them: the external
// edition's key, the stop for an unknown centre, the test-environment notice and
// the operation records.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/operation_log.h"
#include "e2e/service_client_scope.h"
#include "support/platform_fixture.h"

namespace ds::test {
namespace {

using util::Json;

// Runs the whole ds command under different editions, site files and environments and judges it by
// its console text and the requests the platform logged. The site file is rewritten before a run,
// because the run reads its centre, hosts and credential from it. Operation records are sent on a
// thread of their own, so tests poll for records they expect and pause before asserting that none
// came. The last test skips the command and writes records from the test process through a client
// scope.
std::string header(const Json& request, const std::string& name) {
    const Json& headers = request["headers"];
    return headers.contains(name) ? headers[name].get<std::string>() : "<none>";
}

// Replaces the fixture's site file completely. The centre line goes first and must bring its own
// newline, or be empty for no centre; without the newline it would run into DS_HOST_LOCAL.
void write_site_file(const PlatformFixture& platform, const std::string& idc_line) {
    std::ofstream(platform.site_file(), std::ios::trunc)
        << idc_line << "DS_HOST_LOCAL=" << platform.host() << "\nDS_HOST_TEST=" << platform.host() << ":"
        << platform.extra_port() << "\nDS_SERVICE_AUTHORIZATION=" << platform.credential() << "\n";
}

// Operation records logged so far.
std::vector<Json> operation_records(const PlatformFixture& platform) {
    std::vector<Json> records;
    // Bodies are logged as text and parsed one by one, in the order they arrived.
    for (const auto& request : platform.requests_to("/operate/log"))
        records.push_back(Json::parse(request["body"].get<std::string>()));
    return records;
}

TEST(ServiceEdition, ExternalRequestsCarryTheKeyWithSpacesRemoved) {
    PlatformFixture platform(PlatformFixture::default_seed(), Edition::External);
    const std::string key = platform.api_key();
    // The key is broken by a space after its fifth character and has spaces around it: a key
    // abcdefgh would be stored as "abcde fgh". The unrelated user line checks that the right
    // setting is picked.
    std::ofstream(platform.home() / ".KOVA" / "ds.cfg", std::ios::trunc)
        << "user = me\n  apikey = " << key.substr(0, 5) << " " << key.substr(5) << "  \n";
    RunResult r = platform.run_ds({"clone", "nosuch"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;

    auto info = platform.requests_to("/common/userInfo");
    ASSERT_EQ(info.size(), 1u);
    // The first request has the key but no user name yet; the dataset lookup that follows carries
    // both.
    EXPECT_EQ(header(info[0], "userName"), "<none>");
    // The log shows a key as the user it belongs to, so this value means the platform recognised
    // the key once the space was removed.
    EXPECT_EQ(header(info[0], "apikey"), "<user:" + PlatformFixture::login_name() + ">");

    auto lookups = platform.requests_to("/dataset/getDsByDsName");
    ASSERT_EQ(lookups.size(), 1u);
    EXPECT_EQ(lookups[0]["path"], "/ds/external/dataset/getDsByDsName?dsName=nosuch");
    EXPECT_EQ(header(lookups[0], "userName"), PlatformFixture::login_name());
    EXPECT_EQ(header(lookups[0], "apikey"), "<user:" + PlatformFixture::login_name() + ">");
    // The external edition identifies itself by key alone, uses the /ds/external prefix and sends
    // no operation records.
    EXPECT_EQ(header(lookups[0], "Authorization"), "<none>");
    EXPECT_TRUE(platform.requests_to("/operate/log").empty());
    EXPECT_EQ(r.out.find(key), std::string::npos);
}

TEST(ServiceEdition, ExternalRunWithoutKeyFileFailsAtItsFirstRequest) {
    PlatformFixture platform(PlatformFixture::default_seed(), Edition::External);
    std::filesystem::remove(platform.home() / ".KOVA" / "ds.cfg");
    RunResult r = platform.run_ds({"clone", "nosuch"});
    EXPECT_EQ(r.status, 1);
    // The message gives the full path of the file that was looked for, so the user knows where to
    // put the key.
    EXPECT_NE(r.out.find("命令执行失败,错误：[未找到apikey，请确认是否已经配置。配置路径:" +
                         (platform.home() / ".KOVA" / "ds.cfg").string() + "]"),
              std::string::npos)
        << r.out;
    // The fragment /ds/ covers the management and the external prefix, so the run ended before it
    // sent anything to either.
    EXPECT_TRUE(platform.requests_to("/ds/").empty());
}

TEST(ServiceEdition, UnknownCentreStopsBeforeAnyRecord) {
    PlatformFixture platform;
    write_site_file(platform, "DS_IDC=d8\n");
    RunResult r = platform.run_ds({"clone", "norvane_phy_public_demo"});
    EXPECT_EQ(r.status, 1);
    // The text begins at the bracket that ends the line's variable prefix, so that prefix is not
    // compared.
    EXPECT_NE(r.out.find("] ERROR  当前中心[d8]只能管理其他中心的数据集,请添加[--target-idc]参数\n"), std::string::npos)
        << r.out;
    // This stop prints its own message and does not go through the general failure line that other
    // errors get.
    EXPECT_EQ(r.out.find("命令执行失败"), std::string::npos);
    // Absence cannot be polled for, so a record sent in the background gets 200 ms to arrive
    // before the log is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(platform.requests_to("/ds/").empty());
}

TEST(ServiceEdition, TestEnvironmentNoticeByCentre) {
    const std::string notice = "INFO  请注意,当前脚本为测试环境";
    PlatformFixture platform;
    // This is also the DS_HOST_TEST address in the site file. Passing it as DS_HOST_MAIN makes the
    // run's main host the test host, which is what the notice depends on.
    const std::string extra = platform.host() + ":" + std::to_string(platform.extra_port());
    struct Case {
        const char* site_idc;
        std::vector<std::string> args;
        bool shown;
        const char* management_prefix;  // where the dataset lookup went
    };
    // The first and third cases share a site file and differ only in --target-idc, so the target
    // centre, not the local one, decides whether the notice appears.
    const Case cases[] = {
        {"DS_IDC=d000\n", {"clone", "x"}, true, "/ds/management"},
        {"", {"clone", "x"}, true, "/ds/management"},  // no centre counts as d0
        {"DS_IDC=d000\n", {"--target-idc", "d6", "clone", "x"}, false, "/ds/management"},
    };
    for (const auto& c : cases) {
        write_site_file(platform, c.site_idc);
        // The cases share one fixture and its log grows, so each run is measured against the count
        // before it.
        size_t before = platform.requests_to("/dataset/getDsByDsName").size();
        RunResult r = platform.run_ds(c.args, {{"DS_HOST_MAIN", extra}});
        EXPECT_EQ(r.out.find(notice) != std::string::npos, c.shown) << c.site_idc << r.out;
        auto lookups = platform.requests_to("/dataset/getDsByDsName");
        ASSERT_EQ(lookups.size(), before + 1) << c.site_idc << r.out;
        EXPECT_EQ(lookups.back()["path"].get<std::string>().rfind(c.management_prefix, 0), 0u);
    }
}

// Records that reached the platform, waiting up to about a second for them.
std::vector<Json> wait_for_records(const PlatformFixture& platform, size_t count) {
    std::vector<Json> records = operation_records(platform);
    // At most 50 pauses of 20 ms. It returns as soon as enough records are there and may return
    // fewer after the last pause, so callers check the size themselves.
    for (int i = 0; i < 50 && records.size() < count; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        records = operation_records(platform);
    }
    return records;
}

TEST(ServiceEdition, StartRecordOfARun) {
    PlatformFixture platform;
    // The handler outlives the start record's thread; the outcome record may be lost at
    // exit, as the process does not wait for it.
    platform.inject_fault({{"route", "/dataset/getDsByDsName"}, {"count", 1}, {"delay_ms", 500}, {"status", 500}});
    RunResult r = platform.run_ds({"clone", "norvane_phy_nosuch"});
    ASSERT_EQ(r.status, 1) << r.out;
    std::vector<Json> records = wait_for_records(platform, 1);
    // At least one, not exactly one, since the outcome record may or may not have arrived.
    ASSERT_GE(records.size(), 1u);
    // The delayed lookup keeps the run busy for half a second, so the start record is logged
    // first.
    const Json& start = records[0];
    EXPECT_EQ(start["status"], "执行中");
    // 36 characters is the length of a UUID written with its hyphens.
    EXPECT_EQ(start["logId"].get<std::string>().size(), 36u);
    EXPECT_EQ(start["creator"], PlatformFixture::login_name());
    // The command line is recorded in full, starting with the path of the binary.
    EXPECT_EQ(start["operation"], std::string(DS_BINARY) + " clone norvane_phy_nosuch");
    EXPECT_EQ(start["path"], platform.work_dir().string());
    EXPECT_EQ(start["errMsg"], "");
    // The run is still going when this record is sent, so its end time is null, while the error
    // text is an empty string.
    EXPECT_TRUE(start["endTime"].is_null());
    for (const auto& other : records) EXPECT_EQ(other["logId"], start["logId"]);
    EXPECT_EQ(header(platform.requests_to("/operate/log")[0], "Authorization"), "<valid>");
}

TEST(ServiceEdition, StartAndOutcomeRecordsShareOneLogId) {
    PlatformFixture platform;
    ServiceClientScope client(platform);
    const std::string id = "5f0c1b8e-2d1a-4c7e-9a51-0d6f3b2e8a11";
    // The first call gives the command and start time, the second the end time and error. Only the
    // id links them.
    record_operation_log(id, "ds clone x", kOperationRunning, "2026-01-02 03:04:05");
    record_operation_log(id, std::nullopt, kOperationFailed, std::nullopt, "2026-01-02 03:04:06", "失败原因");
    std::vector<Json> records = wait_for_records(platform, 2);
    ASSERT_EQ(records.size(), 2u);
    // Each record is sent separately and they can arrive in either order, so the start record is
    // found by its status.
    const bool start_first = records[0]["status"] == kOperationRunning;
    const Json& start = start_first ? records[0] : records[1];
    const Json& outcome = start_first ? records[1] : records[0];
    EXPECT_EQ(start["logId"], id);
    EXPECT_EQ(outcome["logId"], id);
    EXPECT_EQ(start["startTime"], "2026-01-02 03:04:05");
    EXPECT_EQ(outcome["status"], kOperationFailed);
    EXPECT_EQ(outcome["errMsg"], "失败原因");
    // An operation not given to the call is sent as null, not as an empty string.
    EXPECT_TRUE(outcome["operation"].is_null());
}

}  // namespace
}  // namespace ds::test
