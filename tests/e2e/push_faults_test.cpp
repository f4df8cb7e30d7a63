// Faults on the connections of push and batch update, end to end against ds-platform: what
// the user sees, the exit status, the staging area byte for byte, and the platform's state
// after a rerun without the fault. One row per fault; each row gets a platform of its own.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "e2e/workspace_seed.h"

#include "support/text_files.h"

namespace ds::test {
namespace {

using util::Json;

const char* kDsName = "norvane_phy_public_demo";  // last formal version v1.0.1
const char* kFailed = "命令执行失败,错误：[";

// Every file below dir (relative name -> bytes); empty when dir is gone.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    if (!fs::exists(dir)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), dir).string()] = read_text(entry.path());
    return files;
}

// The md5 change files the measuring pass adds before connecting stay with the staging area.
std::map<std::string, std::string> without_md5_files(std::map<std::string, std::string> files) {
    std::erase_if(files, [](const auto& file) { return file.first.find("-md5.jsonl") != std::string::npos; });
    return files;
}

struct PushFault {
    std::string name;
    Json faults;        // injected before the push
    std::string shown;  // in the console output
    int status;         // exit status of the push with the fault
};
void PrintTo(const PushFault& row, std::ostream* os) { *os << row.name; }

// Frames the platform receives on the version-push connection: 1 the opening heartbeat,
// 2 init, then the groups; on a file-transfer connection: 1 the heartbeat, then per file start,
// bytes and end, then finish.
const PushFault kPushFaults[] = {
    {"PushUpgradeRefused", Json::array({{{"route", "/management/version/push"}, {"status", 503}, {"body", "busy"}}}),
     std::string(kFailed) + "推送连接失败：", 1},
    {"PushClosedWithoutReasonAfterInit",
     Json::array({{{"route", "/management/version/push"}, {"ws_quiet_close_at_frame", 2}}}),
     std::string(kFailed) + "发生错误,推送失败：云端在推送结束前关闭了连接]", 1},
    {"PushConnectionCutAfterInit", Json::array({{{"route", "/management/version/push"}, {"ws_cut_at_frame", 2}}}),
     std::string(kFailed) + "发生错误,推送失败：", 1},
    {"PushReplyNotJson",
     Json::array({{{"route", "/management/version/push"}, {"ws_reply_at_frame", 2}, {"ws_reply_text", "<html>busy"}}}),
     std::string(kFailed) + "发生错误,推送失败：云端返回的报文不是JSON：<html>busy]", 1},
    {"PushReplyRequestIdNotText",
     Json::array(
         {{{"route", "/management/version/push"}, {"ws_reply_at_frame", 2}, {"ws_reply_text", R"({"requestId": 7})"}}}),
     std::string(kFailed) + "发生错误,推送失败：云端返回数据格式错误：报文的 requestId 应为文本，实际为：7]", 1},
    {"ExistenceReplyUploadedAsText",
     Json::array({{{"route", "/rawData/exists/file"},
                   {"status", 200},
                   {"body", R"({"code": 0, "msg": "", "data": [{"exist": false, "uploaded": "5"}]})"}}}),
     std::string(kFailed) + "云端返回数据格式错误：/rawData/exists/file 的 data[0].uploaded 应为整数，实际为：\"5\"]",
     1},
    // The platform ends the transfer while the worker asks which files exist: the worker has
    // not finished, so it failed and the next attempt sends the file.
    {"TransferClosedWithoutReasonBeforeFinish",
     Json::array({{{"route", "/version/file/push"}, {"ws_quiet_close_at_frame", 1}, {"delay_ms", 300}},
                  {{"route", "/rawData/exists/file"}, {"delay_ms", 800}}}),
     "云端在推送结束前关闭了连接", 0},
};

class PushFaultE2E : public ::testing::TestWithParam<PushFault> {
protected:
    PlatformFixture platform;
    fs::path workspace = platform.work_dir() / kDsName;
    fs::path staging = workspace / ".ds_cache/changes/v1.0.1";
    fs::path source = platform.root() / "src/f.wav";
    std::string bytes = std::string(3000, 'x') + "end";

    void SetUp() override {
        Json row = platform.query("SELECT info FROM datasets WHERE ds_name = ?1", Json::array({kDsName}))[0];
        write_text(workspace / ".ds_cache/ds_info", util::dump_json(Json::parse(row["info"].get<std::string>())));
        write_text(staging / "ds-annotation.jsonl",
                   util::json_line({{"event", "ds_ann_add"}, {"params", {{"annotations", {{"fault_key", "kept"}}}}}}));
        write_text(source, bytes);
        Json line = {{"event", "raw_data_add"},
                     {"params",
                      {{"paths", {{source.string(), "ft/f.wav"}}},
                       {"target_path", "/"},
                       {"force", false},
                       {"file_type", "audio"}}}};
        write_text(staging / "raw-data.jsonl-logic|00000000", util::json_line(line));
    }

    RunResult push() { return platform.run_ds({"push"}, {}, workspace); }

    // The pushed annotation and file are in the working version.
    void expect_platform_holds_the_push() {
        Json ann = platform.query("SELECT annotation FROM dataset_annotations WHERE ds_id = '1000001' AND version = ?1",
                                  Json::array({"TEMP_VERSION"}));
        ASSERT_EQ(ann.size(), 1u);
        EXPECT_EQ(Json::parse(ann[0]["annotation"].get<std::string>()).value("fault_key", ""), "kept");
        EXPECT_EQ(read_text(platform.storage_root() / kDsName / "raws/ft/f.wav"), bytes);
        EXPECT_EQ(platform
                      .query("SELECT name FROM raw_data WHERE ds_id = '1000001' AND version = 'TEMP_VERSION' "
                             "AND name = 'ft/f.wav'")
                      .size(),
                  1u);
    }
};

TEST_P(PushFaultE2E, FailureIsReportedAndTheStagingAreaKeptUntilARerunSucceeds) {
    const PushFault& row = GetParam();
    auto before = snapshot(staging);
    platform.inject_fault(row.faults);

    RunResult r = push();
    EXPECT_EQ(r.status, row.status) << r.out << r.err;
    EXPECT_NE(r.out.find(row.shown), std::string::npos) << r.out;
    EXPECT_TRUE(r.err.empty()) << r.err;
    if (row.status == 0) {
        // The failed attempt was retried within the run.
        EXPECT_FALSE(fs::exists(staging));
        expect_platform_holds_the_push();
        return;
    }
    EXPECT_EQ(r.out.find("版本推送结束"), std::string::npos) << r.out;
    EXPECT_EQ(without_md5_files(snapshot(staging)), before) << "the staging area is kept byte for byte";

    platform.clear_faults();
    RunResult again = push();
    ASSERT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_NE(again.out.find("版本推送结束"), std::string::npos);
    EXPECT_FALSE(fs::exists(staging));
    expect_platform_holds_the_push();
}

// An upload process count that is no positive number stops the push with the setting named
// (it used to end in a bare "stoi", or with 0 in no transfer at all); nothing staged is lost.
TEST_F(PushFaultE2E, AnUploadProcessCountThatIsNoPositiveNumberStopsThePush) {
    auto before = snapshot(staging);
    for (const char* bad : {"0", "two", "-1"}) {
        RunResult r = platform.run_ds({"push"}, {{"DS_BATCH_UPLOAD", bad}}, workspace);
        EXPECT_EQ(r.status, 1) << bad << r.out << r.err;
        EXPECT_NE(r.out.find(std::string("DS_BATCH_UPLOAD必须是正整数，当前值：") + bad), std::string::npos) << r.out;
        EXPECT_EQ(without_md5_files(snapshot(staging)), before) << bad;
    }
    RunResult again = push();
    ASSERT_EQ(again.status, 0) << again.out << again.err;
    expect_platform_holds_the_push();
}

INSTANTIATE_TEST_SUITE_P(Rows, PushFaultE2E, ::testing::ValuesIn(kPushFaults),
                         [](const auto& info) { return info.param.name; });

// ---- batch update ----

struct BatchFault {
    std::string name;
    Json faults;
    std::vector<std::string> shown;
};
void PrintTo(const BatchFault& row, std::ostream* os) { *os << row.name; }

// Frames the platform receives on the batch-update connection: 1 the heartbeat, 2 init,
// 3 the dataset start, 4 its batch (acknowledged), 5 its end, 6 finish.
const BatchFault kBatchFaults[] = {
    {"BatchUpgradeRefused",
     Json::array({{{"route", "/management/batchUpdate"}, {"status", 503}}}),
     {std::string(kFailed) + "批量更新连接失败："}},
    {"BatchClosedWithReason",
     Json::array({{{"route", "/management/batchUpdate"}, {"close_reason", "忙"}, {"close_after_frames", 3}}}),
     {"[发生错误,推送失败]", std::string(kFailed) + "发生错误,批量更新失败：忙]"}},
    {"BatchClosedWithoutReasonBeforeFinish",
     Json::array({{{"route", "/management/batchUpdate"}, {"ws_quiet_close_at_frame", 3}}}),
     {std::string(kFailed) + "发生错误,批量更新失败：云端在推送结束前关闭了连接]"}},
    {"BatchRejectionWithIdsNotText",
     Json::array({{{"route", "/management/batchUpdate"},
                   {"ws_reply_at_frame", 2},
                   {"ws_reply_text", R"({"code": 11004, "data": {"errDsIds": 9400001}})"}}}),
     {std::string(kFailed) +
      "发生错误,批量更新失败：云端返回数据格式错误：响应的 data.errDsIds 应为文本，实际为：9400001]"}},
};

util::Json batch_seed() {
    util::Json seed = PlatformFixture::default_seed();
    util::Json ds = workspace_dataset("norvane_phy_bf_a", "9400001", "NON_PUBLIC", {"v1.0.0"});
    ds["sampleIds"] = {"a0", "a1"};
    seed["datasets"].push_back(ds);
    return seed;
}

class BatchFaultE2E : public ::testing::TestWithParam<BatchFault> {
protected:
    PlatformFixture platform{batch_seed()};
    fs::path file = platform.root() / "samples.jsonl";
    std::map<std::string, std::string> env{{"DS_TEMP_AUTH_USER", PlatformFixture::login_name()}};

    RunResult update() {
        std::string text;
        for (const char* id : {"a0", "a1"})
            text += util::json_line(
                {{"sample_id", id}, {"annotation", Json::array({{{"transcription", {{"text", {"修正"}}}}}})}});
        write_text(file, text);
        return platform.run_ds({"batch", "update", "-sf", file.string(), "-m", "fix"}, env);
    }
};

TEST_P(BatchFaultE2E, FailureEndsWithStatusOneAndARerunIsRecorded) {
    const BatchFault& row = GetParam();
    platform.inject_fault(row.faults);
    RunResult r = update();
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    for (const auto& text : row.shown) EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
    EXPECT_EQ(r.out.find("批量更新结束"), std::string::npos) << r.out;

    platform.clear_faults();
    RunResult again = update();
    ASSERT_EQ(again.status, 0) << again.out << again.err;
    Json records = platform.query("SELECT record_id FROM batch_updates ORDER BY rowid");
    ASSERT_FALSE(records.empty());
    std::string record = records.back()["record_id"];
    EXPECT_NE(again.out.find("批量更新结束,更新记录id：" + record), std::string::npos) << again.out;
    EXPECT_EQ(
        platform.query("SELECT sample_id FROM batch_update_values WHERE record_id = ?1", Json::array({record})).size(),
        4u);
}

INSTANTIATE_TEST_SUITE_P(Rows, BatchFaultE2E, ::testing::ValuesIn(kBatchFaults),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace ds::test
