// push end to end: build/ds against a private ds-platform, staging files written in the
// workspace's staging layout, assertions on the console, the platform's frame log, its state
// and its storage.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/platform_fixture.h"
#include "support/text_files.h"
#include "util/md5.h"

namespace ds::test {
namespace {

using util::Json;

const char* kDsName = "norvane_phy_public_demo";  // last formal version v1.0.1

// Fills a string from a linear congruential generator, so the same size and seed give the same
// bytes again and a test can compare stored content exactly. A chunk that is missing, doubled or
// out of place shows up in that comparison, which a file of one repeated character would hide.
std::string pattern_bytes(std::size_t size, int seed) {
    std::string out(size, '\0');
    // The state is unsigned so that the multiplications wrap around modulo 2^32; with a signed
    // type the overflow would be undefined.
    unsigned x = static_cast<unsigned>(seed) * 2654435761u + 1;
    for (auto& c : out) {
        x = x * 1103515245u + 12345u;
        // Takes the top byte because the low bits of such a generator repeat quickly: the lowest
        // one simply alternates between 0 and 1.
        c = static_cast<char>(x >> 24);
    }
    return out;
}

// Counts occurrences, not lines: two on one line count as two. The search resumes one character
// after each hit, so overlapping hits count too ("aa" in "aaa" gives 2). An empty fragment would
// give the text's size plus one.
std::size_t count_lines_with(const std::string& text, const std::string& fragment) {
    std::size_t n = 0;
    for (std::size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) ++n;
    return n;
}

// Each test stages change files, calls push(), then reads the result from the console output, from
// the frame log through frames_in() and messages(), and from the platform's tables and storage.
// GoogleTest builds a new fixture for each test, so faults and log entries of one test do not
// reach the next, while several pushes inside one test share them.
class PushE2E : public ::testing::Test {
protected:
    PlatformFixture platform;
    fs::path workspace;
    fs::path staging;

    void SetUp() override {
        // The workspace of the seeded dataset: its stored record and its staging directory.
        Json row = platform.query("SELECT info FROM datasets WHERE ds_name = ?1", Json::array({kDsName}))[0];
        // The later paths hang off this directory, and push() hands it to the client as the
        // workspace.
        workspace = platform.work_dir() / kDsName;
        // The info column holds JSON as text, so it is parsed and dumped again to give the client
        // its dataset record.
        write_text(workspace / ".ds_cache/ds_info", util::dump_json(Json::parse(row["info"].get<std::string>())));
        // The directory is named after the dataset's last formal version; it has to change
        // together with the seeded version.
        staging = workspace / ".ds_cache/changes/v1.0.1";
        // Left empty here: the precondition test pushes in exactly this state, and the other tests
        // put their change files in first.
        fs::create_directories(staging);
    }

    RunResult push(std::map<std::string, std::string> env = {}) {
        return platform.run_ds({"push"}, std::move(env), workspace);
    }

    // Frames the client sent on connections whose path contains `fragment`, one list per connection.
    std::vector<std::vector<Json>> frames_in(const std::string& fragment) const {
        // Walks the log in order: an open record starts a new list and later incoming frames go to
        // the newest list. This attributes frames correctly as long as matching connections do not
        // overlap. The log spans all pushes of the test, so a second push appends its connections
        // after those of the first, and callers pick them by index or with back().
        std::vector<std::vector<Json>> out;
        for (const auto& entry : platform.request_log()) {
            std::string path = entry.value("path", "");
            if (path.find(fragment) == std::string::npos) continue;
            // The list is added on opening, before a frame is seen, so the result's size counts
            // connections, including those that received nothing.
            if (entry.value("kind", "") == "ws_open") out.emplace_back();
            else if (entry.value("kind", "") == "ws" && entry.value("direction", "") == "in" && !out.empty())
                out.back().push_back(entry);
        }
        return out;
    }

    // Text frames as parsed JSON and binary frames as {"binary": size}; empty heartbeats left out.
    static std::vector<Json> messages(const std::vector<Json>& frames) {
        // With the empty binary frames dropped, element 0 is the first real message of a
        // connection. The resume tests rely on this when they read fileAttr from it.
        std::vector<Json> out;
        for (const auto& f : frames) {
            if (f.value("type", "") == "text") out.push_back(Json::parse(f["text"].get<std::string>()));
            else if (f.value("type", "") == "binary" && f.value("size", 0) > 0) out.push_back({{"binary", f["size"]}});
        }
        return out;
    }

    // Raw files lie below raws/ here, extra files below extras/ and the version name.
    fs::path storage() const { return platform.storage_root() / kDsName; }

    // A staged raw-data change file adding local files under their names.
    void stage_raw_files(const std::vector<std::pair<fs::path, std::string>>& files) {
        // All files go into a single event, keyed by local path, so a local path given twice keeps
        // just the last name.
        Json paths = Json::object();
        for (const auto& [local, name] : files) paths[local.string()] = name;
        Json line = {{"event", "raw_data_add"},
                     {"params", {{"paths", paths}, {"target_path", "/"}, {"force", false}, {"file_type", "audio"}}}};
        // The file name is fixed, so a second call before a push addresses the same change file
        // and does not stage a second one.
        write_text(staging / "raw-data.jsonl-logic|00000000", util::json_line(line));
    }
};

// Stages two annotation files whose line counts run past the batch sizes, then checks the complete
// message sequence of the connection and what the platform stored.
TEST_F(PushE2E, AnnotationGroupsAreBatchedAndAppliedToTheWorkingVersion) {
    std::string ds_lines;
    // 1001 is one more than two batches of 500, so the group must be sent as 500, 500 and 1.
    for (int i = 0; i < 1001; ++i)
        ds_lines +=
            util::json_line({{"event", "ds_ann_add"}, {"params", {{"annotations", {{"k" + std::to_string(i), i}}}}}});
    // Removes a key added earlier in the same file. The change of event starts a new group, and
    // the order matters: if the removal were applied before the adds, k0 would survive.
    ds_lines += util::json_line({{"event", "ds_ann_rm"}, {"params", {{"annotations", {{"k0", 0}}}}}});
    write_text(staging / "ds-annotation.jsonl", ds_lines);

    std::string raw_lines;
    // Three samples with 300 annotations make 900 lines, sent as 600 and 300. The annotation types
    // differ within a sample, so its entries stay distinguishable.
    for (int s = 1; s <= 3; ++s)
        for (int a = 0; a < 300; ++a)
            raw_lines += util::json_line({{"event", "raw_ann_add"},
                                          {"params",
                                           {{"name", "s" + std::to_string(s) + ".wav"},
                                            {"sample_id", "s" + std::to_string(s)},
                                            {"seg_id", a},
                                            {"annotation_type", "asr" + std::to_string(a)},
                                            {"annotations", {{"text", "你好"}}}}}});
    // A blank line between events; the expected sequence below has no message for it.
    raw_lines += "\n";
    // Kept in a variable because the value received by the platform is compared with it further
    // down.
    Json removal = {{"sample_id", "pub-0001"}, {"annotation_type", "transcription"}, {"sample_operation", "rm"}};
    raw_lines += util::json_line({{"event", "raw_ann_rm"}, {"params", removal}});
    write_text(staging / "raw-data-annotation-result.jsonl-abc|00000000", raw_lines);

    RunResult r = push();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Two dataset annotation groups, the adds and the removal, so the heading appears twice.
    EXPECT_EQ(count_lines_with(r.out, "开始上传集合标注"), 2u) << r.out;
    // The total is the number of values in the group, 1001, not its three batches.
    EXPECT_NE(r.out.find("进度:[(0+1001)/1001=100.0%]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("进度:[(0+1)/1=100.0%]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("开始上传原始数据标注"), std::string::npos);
    EXPECT_NE(r.out.find("版本推送结束"), std::string::npos);
    EXPECT_FALSE(fs::exists(staging)) << "a successful push empties the staging area";

    auto connections = frames_in("/version/push");
    ASSERT_EQ(connections.size(), 1u);
    // Each message is reduced to type, event and number of values, joined by colons, leaving out
    // parts it lacks: "init", "start:ds_ann_add", "processing:ds_ann_add:500".
    std::vector<std::string> shape;
    for (const auto& m : messages(connections[0])) {
        std::string s = m["type"].get<std::string>();
        if (m.contains("event")) s += ":" + m["event"].get<std::string>();
        if (m.contains("valueList")) s += ":" + std::to_string(m["valueList"].size());
        shape.push_back(s);
    }
    // Comparing the whole list checks order and batch sizes at once, and also that no further
    // message was sent.
    EXPECT_EQ(shape,
              (std::vector<std::string>{
                  "init", "start:ds_ann_add", "processing:ds_ann_add:500", "processing:ds_ann_add:500",
                  "processing:ds_ann_add:1", "end:ds_ann_add", "start:ds_ann_rm", "processing:ds_ann_rm:1",
                  "end:ds_ann_rm", "start:raw_ann_add", "processing:raw_ann_add:600", "processing:raw_ann_add:300",
                  "end:raw_ann_add", "start:raw_ann_rm", "processing:raw_ann_rm:1", "end:raw_ann_rm", "finish"}));
    // Removal values travel with their snake-case params unchanged.
    for (const auto& m : messages(connections[0])) {
        // This loop would pass if no such message existed; the sequence above already demands one
        // with a single value.
        if (m.value("event", "") == "raw_ann_rm" && m.contains("valueList")) {
            EXPECT_EQ(m["valueList"][0], removal);
        }
    }

    Json ann = platform.query("SELECT annotation FROM dataset_annotations WHERE ds_id = '1000001' AND version = ?1",
                              Json::array({"TEMP_VERSION"}));
    // Asserted, not just expected, because the next line indexes the first row.
    ASSERT_EQ(ann.size(), 1u);
    Json stored = Json::parse(ann[0]["annotation"].get<std::string>());
    EXPECT_FALSE(stored.contains("k0"));
    // k1000 is the single value of the third batch, so its presence shows that the short last
    // batch was applied.
    EXPECT_EQ(stored["k1000"], 1000);
    Json sample = platform.query(
        "SELECT raw_data FROM samples WHERE ds_id = '1000001' AND version = 'TEMP_VERSION' "
        "AND sample_id = 's3'");
    ASSERT_EQ(sample.size(), 1u);
    // The lines of s3 are the last 300 of the 900, which is the second batch, so the full count
    // shows that it arrived too.
    EXPECT_EQ(Json::parse(sample[0]["raw_data"].get<std::string>())["annotation"].size(), 300u);
}

TEST_F(PushE2E, FilesAreMeasuredStreamedInFramesAndNotSentTwice) {
    fs::path src = platform.root() / "src";
    // The sizes surround the largest frame of 4194304 bytes: exactly one frame, one byte more for
    // a second frame, and nothing at all.
    std::map<std::string, std::string> content = {
        {"exact.wav", pattern_bytes(4194304, 1)}, {"over.wav", pattern_bytes(4194305, 2)}, {"empty.wav", ""}};
    std::vector<std::pair<fs::path, std::string>> files;
    for (const auto& [name, bytes] : content) {
        write_text(src / name, bytes);
        files.emplace_back(src / name, "d/" + name);
    }
    stage_raw_files(files);
    write_text(src / "notes.txt", "extra notes");
    // A lambda because a successful push removes the staging area, so the same extra file has to
    // be staged again for the second push.
    auto stage_extra = [&] {
        write_text(staging / "extra-data.jsonl", util::json_line({{"path", (src / "notes.txt").string()},
                                                                  {"event", "extra_data_add"},
                                                                  {"local_path", (src / "notes.txt").string()}}));
    };
    stage_extra();

    RunResult first = push();
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_NE(first.out.find("文件内容为空，跳过上传：" + (src / "empty.wav").string()), std::string::npos)
        << first.out;
    for (const char* name : {"exact.wav", "over.wav"}) {
        EXPECT_EQ(read_text(storage() / "raws/d" / name), content[name]) << name;
    }
    EXPECT_EQ(read_text(storage() / "extras/TEMP_VERSION/notes.txt"), "extra notes");

    auto transfers = frames_in("/version/file/push");
    ASSERT_EQ(transfers.size(), 2u);  // raw data, then extra files
    std::map<std::string, std::vector<long long>> frames_of;
    std::string current;
    for (const auto& m : messages(transfers[0])) {
        // Binary frames carry no file name; they belong to the file of the latest start message,
        // remembered in current.
        if (m.contains("binary")) frames_of[current].push_back(m["binary"]);
        else if (m["type"] == "start") {
            current = m["fileAttr"]["name"];
            // Creates the entry even if no bytes follow, so that the check on empty.wav below
            // would notice a start message without data.
            frames_of[current];
            // substr(2) cuts the "d/" prefix: "d/over.wav" looks up "over.wav".
            EXPECT_EQ(m["fileAttr"]["md5"], util::str_md5(content[current.substr(2)])) << current;
            EXPECT_EQ(m["fileAttr"]["fileTypeEnum"], "audio");
        }
    }
    EXPECT_EQ(frames_of["d/exact.wav"], (std::vector<long long>{4194304}));
    EXPECT_EQ(frames_of["d/over.wav"], (std::vector<long long>{4194304, 1}));
    EXPECT_EQ(frames_of.count("d/empty.wav"), 0u) << "an empty file sends no message";
    Json rows = platform.query(
        "SELECT name FROM raw_data WHERE ds_id = '1000001' AND version = 'TEMP_VERSION' "
        "AND name LIKE 'd/%' ORDER BY name");
    // Two rows for three staged files: the empty one leaves no record either.
    EXPECT_EQ(rows.size(), 2u);

    // Again: the raw files the platform holds get start and end only; the extra file goes again.
    stage_raw_files(files);
    stage_extra();
    RunResult second = push();
    ASSERT_EQ(second.status, 0) << second.out << second.err;
    transfers = frames_in("/version/file/push");
    // Two connections from the first push and two from the second, so indexes 2 and 3 are the new
    // ones.
    ASSERT_EQ(transfers.size(), 4u);
    std::vector<std::string> raw_shape, extra_shape;
    for (const auto& m : messages(transfers[2]))
        raw_shape.push_back(m.contains("binary") ? "bytes" : m["type"].get<std::string>());
    for (const auto& m : messages(transfers[3]))
        extra_shape.push_back(m.contains("binary") ? "bytes" : m["type"].get<std::string>());
    // Two start and end pairs for the two non-empty files, closed by one finish for the
    // connection.
    EXPECT_EQ(raw_shape, (std::vector<std::string>{"start", "end", "start", "end", "finish"}));
    EXPECT_EQ(extra_shape, (std::vector<std::string>{"start", "bytes", "end", "finish"}));
}

// A 10485760-byte file meets two cuts within one push: the platform holds 3000000 bytes after the
// first and 6000000 after the second, and the third connection sends the remaining 4485760.
TEST_F(PushE2E, DroppedTransfersAreRetriedAndResumeWithOnlyTheMissingBytes) {
    fs::path src = platform.root() / "src";
    std::string bytes = pattern_bytes(10485760, 3);
    write_text(src / "big.wav", bytes);
    stage_raw_files({{src / "big.wav", "big.wav"}});
    // The first two transfer connections are cut after 3,000,000 received bytes each.
    platform.inject_fault({{"route", "/version/file/push"}, {"count", 2}, {"drop_after_bytes", 3000000}});

    RunResult r = push();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(read_text(storage() / "raws/big.wav"), bytes);

    auto transfers = frames_in("/version/file/push");
    // Two cut connections and the one that completes, all opened by the single push above.
    ASSERT_EQ(transfers.size(), 3u);
    std::vector<long long> sent;
    for (const auto& connection : transfers) {
        long long total = 0;
        for (const auto& m : messages(connection))
            if (m.contains("binary")) total += m["binary"].get<long long>();
        sent.push_back(total);
    }
    // Later attempts start where the platform's partial upload ended.
    EXPECT_GE(sent[0], 3000000);
    EXPECT_EQ(messages(transfers[1])[0]["fileAttr"]["uploaded"], 3000000);
    // The uploaded field is the running total held by the platform, not the amount of the previous
    // attempt.
    EXPECT_EQ(messages(transfers[2])[0]["fileAttr"]["uploaded"], 6000000);
    // Exact, because no fault interrupts this connection: a byte sent twice or left out would
    // change the sum.
    EXPECT_EQ(sent[2], 10485760 - 6000000);
}

TEST_F(PushE2E, AnInterruptedPushRunAgainSendsOnlyTheMissingBytes) {
    fs::path src = platform.root() / "src";
    std::string bytes = pattern_bytes(40000, 5);
    write_text(src / "cut.wav", bytes);
    stage_raw_files({{src / "cut.wav", "cut.wav"}});
    // Every attempt of the first push is cut after 5,000 bytes: the push fails, staging kept.
    platform.inject_fault({{"route", "/version/file/push"}, {"count", 3}, {"drop_after_bytes", 5000}});
    RunResult failed = push();
    EXPECT_NE(failed.status, 0) << failed.out;
    EXPECT_TRUE(fs::exists(staging));
    auto transfers = frames_in("/version/file/push");
    // The push gives up after three attempts, which matches the fault's count; a fourth attempt
    // would have found no fault left.
    ASSERT_EQ(transfers.size(), 3u);
    EXPECT_EQ(messages(transfers[1])[0]["fileAttr"]["uploaded"], 5000);

    // The faults need no clearing, as the three cut connections have used up their count.
    RunResult again = push();
    ASSERT_EQ(again.status, 0) << again.out << again.err;
    transfers = frames_in("/version/file/push");
    ASSERT_EQ(transfers.size(), 4u);
    long long sent = 0;
    for (const auto& m : messages(transfers[3]))
        if (m.contains("binary")) sent += m["binary"].get<long long>();
    // Three attempts of 5000 bytes add up to 15000, so progress carries over from one run of the
    // client to the next and 25000 bytes remain.
    EXPECT_EQ(messages(transfers[3])[0]["fileAttr"]["uploaded"], 15000);
    EXPECT_EQ(sent, 40000 - 15000);
    EXPECT_EQ(read_text(storage() / "raws/cut.wav"), bytes);
    EXPECT_FALSE(fs::exists(staging));
}

TEST_F(PushE2E, ACloseWithReasonFailsThePushAndKeepsTheStagingArea) {
    write_text(staging / "ds-annotation.jsonl",
               util::json_line({{"event", "ds_ann_add"}, {"params", {{"annotations", {{"a", 1}}}}}}));
    // Frames received: the opening heartbeat, the init, then the first group start.
    platform.inject_fault(
        {{"route", "/management/version/push"}, {"close_reason", "版本冲突"}, {"close_after_frames", 3}});
    RunResult r = push();
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("命令执行失败,错误：[发生错误,推送失败：版本冲突]"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(staging / "ds-annotation.jsonl"));

    // A connection that ends within its first second fails the same way, staging kept.
    platform.inject_fault({{"route", "/management/version/push"}, {"close_reason", "忙"}, {"close_after_frames", 1}});
    // Reuses the change file that the first failure left in place. The close now follows the
    // heartbeat, before the init message is taken.
    RunResult early = push();
    EXPECT_EQ(early.status, 1) << early.out << early.err;
    EXPECT_NE(early.out.find("命令执行失败,错误：[发生错误,推送失败：忙]"), std::string::npos) << early.out;
    EXPECT_EQ(early.out.find("版本推送结束"), std::string::npos) << early.out;
    EXPECT_TRUE(fs::exists(staging / "ds-annotation.jsonl"));
}

// Three pushes in one workspace, in a fixed order: the first two succeed and remove the staging
// directory, so it is created again before the next files are staged.
TEST_F(PushE2E, SkipSwitchesAndRemovalOnlyExtraFiles) {
    // Skipped sample annotations still end in an emptied staging area.
    write_text(staging / "raw-data-annotation-result.jsonl-abc|00000000",
               util::json_line({{"event", "raw_ann_add"}, {"params", {{"sample_id", "x"}, {"annotations", {}}}}}));
    RunResult skipped = push({{"DS_ENV_SKIP_ANN", "skip"}});
    ASSERT_EQ(skipped.status, 0) << skipped.out << skipped.err;
    EXPECT_NE(skipped.out.find("配置了[DS_ENV_SKIP_ANN],跳过ann上传"), std::string::npos);
    EXPECT_FALSE(fs::exists(staging));
    // back() selects the connection of the push just made. Messages without an event, such as init
    // and finish, fall back to an empty string.
    for (const auto& m : messages(frames_in("/version/push").back())) {
        EXPECT_NE(m.value("event", ""), "raw_ann_add");
    }

    // Only removals in the extra md5 file: they are acknowledged batch by batch, no transfer opens.
    fs::create_directories(staging);
    // With the measuring pass skipped nothing derives the md5 file from this one, so the test
    // writes both.
    write_text(staging / "extra-data.jsonl", util::json_line({{"path", "/x/old.txt"}, {"event", "extra_data_rm"}}));
    write_text(
        staging / "extra-data-md5.jsonl",
        util::json_line(
            {{"path", "/x/old.txt"}, {"event", "extra_data_rm"}, {"md5", "m"}, {"id", "i"}, {"name", "old.txt"}}));
    RunResult removal = push({{"DS_ENV_SKIP_MD5", "skip"}});
    ASSERT_EQ(removal.status, 0) << removal.out << removal.err;
    EXPECT_NE(removal.out.find("配置了[DS_ENV_SKIP_MD5],跳过md5计算"), std::string::npos);
    EXPECT_NE(removal.out.find("进度:[(0+1)/1=100.0%]"), std::string::npos) << removal.out;
    // Covers the whole log, so it also shows that the first push opened no transfer.
    EXPECT_TRUE(frames_in("/version/file/push").empty());
    // Starts as false so that the test fails if no matching message turns up. The staged "name" is
    // expected as extraDataName in the message.
    bool removal_sent = false;
    for (const auto& m : messages(frames_in("/version/push").back()))
        if (m.value("event", "") == "extra_data_rm" && m.contains("valueList"))
            removal_sent = m["valueList"][0]["extraDataName"] == "old.txt";
    EXPECT_TRUE(removal_sent);

    // Without the measuring pass and without md5 files, a staged extra file cannot be sent.
    fs::create_directories(staging);
    // The md5 file went away with the previous staging area, so this push finds the change file
    // alone.
    write_text(staging / "extra-data.jsonl", util::json_line({{"path", "/x/new.txt"}, {"event", "extra_data_add"}}));
    RunResult missing = push({{"DS_ENV_SKIP_MD5", "skip"}});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("文件不存在:" + (staging / "extra-data-md5.jsonl").string()), std::string::npos)
        << missing.out;
    EXPECT_TRUE(fs::exists(staging / "extra-data.jsonl"));
}

TEST_F(PushE2E, PreconditionsFailBeforeAnyConnection) {
    Json info = Json::parse(read_text(workspace / ".ds_cache/ds_info"));
    // The staging directory exists but holds no change file, which must count as nothing to push.
    RunResult empty = push();
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.out.find("没有任何变更，push失败"), std::string::npos) << empty.out;

    // Staging is still empty, yet the data centre message is expected, so that check must not be
    // hidden behind the one for missing changes.
    info["idc"] = "d12";
    write_text(workspace / ".ds_cache/ds_info", util::dump_json(info));
    RunResult other = push();
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.out.find("该数据集属于[d12]中心,请设置目标中心为[d12]"), std::string::npos) << other.out;
    // Checked once at the end, this covers both refused pushes.
    EXPECT_TRUE(frames_in("/version/push").empty());
}

}  // namespace
}  // namespace ds::test
