/*
 * Builds operation records by hand and checks the JSON made from them, both as exact text and
 * member by member.
 */
#include "app/operation_log.h"

#include <gtest/gtest.h>

namespace ds {
namespace {

TEST(OperationLog, RecordKeepsKeyOrderAndSendsAbsentAsNull) {
    OperationRecord start{"id-1", "alice", "ds push", "/w", "2024-03-05 14:07:09", std::nullopt, kOperationRunning, ""};
    EXPECT_EQ(util::dump_json(operation_record_json(start)),
              "{\"logId\": \"id-1\", \"creator\": \"alice\", \"operation\": \"ds push\", \"path\": \"/w\", "
              "\"startTime\": \"2024-03-05 14:07:09\", \"endTime\": null, \"status\": \"\\u6267\\u884c\\u4e2d\", "
              "\"errMsg\": \"\"}");
    OperationRecord failed{"id-1",           "alice", std::nullopt, "/w", std::nullopt, "2024-03-05 14:07:10",
                           kOperationFailed, "boom"};
    // A finished record may lack its operation and start time; both keys must still be there,
    // holding null.
    auto json = operation_record_json(failed);
    EXPECT_TRUE(json["operation"].is_null());
    EXPECT_TRUE(json["startTime"].is_null());
    EXPECT_EQ(json["status"], "失败");
    EXPECT_EQ(json["errMsg"], "boom");

    OperationRecord no_user{"id-1",       std::nullopt,      "ds info", "/w", "2024-03-05 14:07:09",
                            std::nullopt, kOperationRunning, ""};
    EXPECT_TRUE(operation_record_json(no_user)["creator"].is_null());
}

}  // namespace
}  // namespace ds
