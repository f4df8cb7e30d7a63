// Operation records of a run, as the platform receives them.
#include <gtest/gtest.h>

#include <regex>

#include "support/platform_fixture.h"

namespace ds::e2e {
namespace {

// Copies the decoded bodies in log order, so pointers from with_status stay good as long as the
// returned vector is kept.
std::vector<util::Json> operation_records(const test::PlatformFixture& platform) {
    std::vector<util::Json> out;
    for (const auto& r : platform.requests_to("/operate/log")) out.push_back(r["json"]);
    return out;
}

// Returns the first match as a pointer into records, or null when there is none. A record without
// a status counts as having an empty one.
const util::Json* with_status(const std::vector<util::Json>& records, const std::string& status) {
    for (const auto& r : records) {
        if (r.value("status", "") == status) return &r;
    }
    return nullptr;
}

TEST(EntryOperationLog, HelpSendsTheStartRecordOnly) {
    test::PlatformFixture platform;
    auto help = platform.run_ds({});
    EXPECT_EQ(help.status, 0);
    auto records = operation_records(platform);
    // Must stop the test here, since records[0] below needs an element.
    ASSERT_EQ(records.size(), 1u) << records.size();
    const util::Json& start = records[0];
    EXPECT_EQ(start["status"], "执行中");
    EXPECT_EQ(start["operation"], std::string(DS_BINARY));
    // regex_match has to cover the whole string, so fractional seconds or a zone suffix would
    // fail.
    EXPECT_TRUE(
        std::regex_match(start["startTime"].get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
    // A run that is still open has a null end time, while its error message is an empty string
    // rather than null.
    EXPECT_TRUE(start["endTime"].is_null());
    EXPECT_EQ(start["errMsg"], "");
    EXPECT_EQ(start["creator"], test::PlatformFixture::login_name());
    EXPECT_EQ(start["path"], platform.work_dir().string());
}

TEST(EntryOperationLog, FailureRecordCarriesTheMessageUnderTheSameId) {
    test::PlatformFixture platform;
    auto failed = platform.run_ds({"--debug", "annotate", "-f", "missing.jsonl", "-c", "x"});
    EXPECT_EQ(failed.status, 1);
    auto records = operation_records(platform);
    ASSERT_EQ(records.size(), 2u) << failed.out;
    const util::Json* start = with_status(records, "执行中");
    const util::Json* outcome = with_status(records, "失败");
    ASSERT_TRUE(start && outcome) << failed.out;
    EXPECT_EQ((*start)["operation"], std::string(DS_BINARY) + " --debug annotate -f missing.jsonl -c x");
    // The shared logId ties the outcome to its start; operation and startTime are null in the
    // outcome and stand only in the first record.
    EXPECT_EQ((*outcome)["logId"], (*start)["logId"]);
    EXPECT_TRUE((*outcome)["operation"].is_null());
    EXPECT_TRUE((*outcome)["startTime"].is_null());
    EXPECT_FALSE((*outcome)["endTime"].is_null());
    std::string message = (*outcome)["errMsg"];
    EXPECT_FALSE(message.empty());
    // The recorded message must be the same text the user sees between the brackets.
    EXPECT_NE(failed.out.find("命令执行失败,错误：[" + message + "]"), std::string::npos) << failed.out;
}

TEST(EntryOperationLog, ExternalEditionSendsNoRecordAndLooksUpNoUser) {
    test::PlatformFixture platform(test::PlatformFixture::default_seed(), test::Edition::External);
    auto help = platform.run_ds({});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_NE(help.out.find("KOVA客户端"), std::string::npos) << help.out;
    // Looks at the whole request log, not only at the operation endpoint, so a user lookup would
    // fail the test too.
    for (const auto& r : platform.request_log()) {
        // The fixture's own start-up probe is the only request.
        if (r.value("path", "") != "/common/healthz") ADD_FAILURE() << util::dump_json(r);
    }
}

}  // namespace
}  // namespace ds::e2e
