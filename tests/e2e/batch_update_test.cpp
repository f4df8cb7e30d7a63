// batch update and batch release against ds-platform: samples of several datasets checked
// and sent under one update record.
#include <gtest/gtest.h>

#include <fstream>

#include "e2e/workspace_seed.h"

namespace ds::test {
namespace {

// Released datasets a, b, c with samples a0.., b0.., c0..; dataset t's newest version is the
// working one.
util::Json batch_seed() {
    // Drives batch update and batch release through the real command and checks the messages and
    // rows that reach the platform. The seed gives four datasets the ids 9400001 to 9400004 in the
    // order a, b, c, t, with eight samples each, and the tests refer to those ids directly. The
    // fixture writes a sample file, runs the update under a chosen environment, and sent_messages
    // reads the resulting WebSocket traffic back from the request log.
    util::Json seed = PlatformFixture::default_seed();
    int n = 9400001;
    for (const char* name : {"a", "b", "c", "t"}) {
        bool working = std::string(name) == "t";
        util::Json ds = workspace_dataset(
            std::string("norvane_phy_bu_") + name, std::to_string(n++), "NON_PUBLIC",
            working ? std::vector<std::string>{"v1.0.0", "TEMP_VERSION"} : std::vector<std::string>{"v1.0.0"});
        ds["sampleIds"] = util::Json::array();
        for (int i = 0; i < 8; ++i) ds["sampleIds"].push_back(name + std::to_string(i));
        seed["datasets"].push_back(ds);
    }
    return seed;
}

// A sample with n annotations is sent as n + 1 values, one common value and one per annotation, so
// the default of 2 counts as 3 in the batch sizes below.
std::string sample(const std::string& id, int annotations = 2) {
    util::Json entries = util::Json::array();
    for (int i = 0; i < annotations; ++i)
        entries.push_back({{"transcription", {{"text", {"第" + std::to_string(i) + "段"}}}}});
    return util::json_line({{"sample_id", id}, {"annotation", entries}});
}

class BatchUpdateE2E : public ::testing::Test {
protected:
    PlatformFixture platform{batch_seed()};
    fs::path file = platform.root() / "samples.jsonl";
    // The variable holds user names separated by "|"; the login name has to be one of them for the
    // commands to be permitted.
    std::map<std::string, std::string> allowed{{"DS_TEMP_AUTH_USER", "bob|" + PlatformFixture::login_name()}};

    void write(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
    RunResult update(std::map<std::string, std::string> env) {
        return platform.run_ds({"batch", "update", "-sf", file.string(), "-m", "修正 转写"}, std::move(env));
    }
    // Keeps only text frames that the platform received on the batchUpdate socket, in log order.
    // The defaults passed to value() let log entries without these keys fall through the filter.
    std::vector<util::Json> sent_messages() {
        std::vector<util::Json> out;
        for (const auto& e : platform.request_log())
            if (e.value("kind", "") == "ws" && e.value("direction", "") == "in" && e.value("type", "") == "text" &&
                e.value("path", "").find("/batchUpdate") != std::string::npos)
                out.push_back(util::Json::parse(e["text"].get<std::string>()));
        return out;
    }
};

TEST_F(BatchUpdateE2E, SamplesOfThreeDatasetsGoAsThreeGroupsUnderOneRecord) {
    // The c2 line comes after a1, so its dataset has to be regrouped with c1; the blank and
    // whitespace-only lines must be ignored.
    write(sample("c1") + "\n  \n" + sample("a1") + sample("c2", 1) + "\n" + sample("b3") + sample("a2"));
    RunResult r = update(allowed);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    util::Json records = platform.query("SELECT record_id, comment FROM batch_updates");
    ASSERT_EQ(records.size(), 1u);
    std::string record = records[0]["record_id"];
    EXPECT_EQ(records[0]["comment"], "修正 转写");
    EXPECT_NE(r.out.find("批量更新结束,更新记录id：" + record), std::string::npos) << r.out;

    std::vector<std::string> shape;
    // Each message is reduced to a short string, so one comparison checks the order, the grouping
    // and the batch sizes together.
    for (const auto& m : sent_messages()) {
        std::string type = m["type"];
        if (type == "init") shape.push_back("init " + m["dsIds"].dump());
        else if (type == "start") shape.push_back("start " + m["dsId"].get<std::string>());
        else if (type == "processing") shape.push_back("batch " + std::to_string(m["valueList"].size()));
        else shape.push_back(type);
    }
    // c: 3 + 2 values, a: 3 + 3, b: 3; the datasets in the order of their first sample.
    EXPECT_EQ(shape, (std::vector<std::string>{R"(init ["9400003","9400001","9400002"])", "start 9400003", "batch 5",
                                               "end", "start 9400001", "batch 6", "end", "start 9400002", "batch 3",
                                               "end", "finish"}));
    util::Json values = platform.query(
        "SELECT sample_id, seg_id, annotation_type FROM batch_update_values WHERE sample_id = 'c1' ORDER BY seq");
    // c1 has two annotations, hence three rows: first the common value with an empty segment id,
    // then the sample values.
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0]["annotation_type"], "COMMON");
    EXPECT_EQ(values[0]["seg_id"], "");
    EXPECT_EQ(values[1]["annotation_type"], "SAMPLE");

    // Releases the record that the update has just stored, so this step depends on the one above.
    RunResult release = platform.run_ds({"batch", "release", "-id", record, "-m", "发布"}, allowed);
    ASSERT_EQ(release.status, 0) << release.out;
    EXPECT_NE(release.out.find("申请发布成功"), std::string::npos);
    EXPECT_EQ(platform.query("SELECT record_id FROM batch_releases")[0]["record_id"], record);
}

TEST_F(BatchUpdateE2E, RefusalsBeforeAnythingIsSent) {
    // The third line is broken, yet the first case below expects the permission message for this
    // same file.
    write(sample("a1") + sample("a2") + "{not json\n");
    const std::string login = PlatformFixture::login_name();
    // In the first case the login name appears doubled, next to bob: a name that merely contains
    // the login must not count as a match. The second case is permitted and so gets as far as the
    // broken line.
    struct Case {
        std::map<std::string, std::string> env;
        std::string message;
    } cases[] = {
        {{{"DS_TEMP_AUTH_USER", login + login + "|bob"}}, "当前用户无操作权限"},
        {allowed, "样本文件异常,行号:3，原因:json转换失败"},
    };
    for (const auto& c : cases) {
        RunResult r = update(c.env);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    }
    RunResult release = platform.run_ds({"batch", "release", "-id", "x", "-m", "y"}, {{"DS_TEMP_AUTH_USER", "bob"}});
    EXPECT_NE(release.out.find("当前用户无操作权限"), std::string::npos);

    // The line is well formed but its id belongs to no seeded dataset, so the refusal has to name
    // the id.
    write(sample("nosuch1"));
    RunResult unknown = update(allowed);
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.out.find("nosuch1"), std::string::npos) << unknown.out;
    // Covers the update runs above as well, since the log is kept for the whole test.
    EXPECT_TRUE(sent_messages().empty());
}

TEST_F(BatchUpdateE2E, DatasetsOnTheirWorkingVersionAreRejectedOrSkipped) {
    std::string text;
    // Eight samples are written although the message lists five examples, so the cut-off can be
    // seen.
    for (int i = 0; i < 8; ++i) text += sample("t" + std::to_string(i));
    write(text);
    RunResult r = update(allowed);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("命令执行失败,错误：[数据集最新版本为临时版本，不可以批量更新。数据集id：9400004]"),
              std::string::npos)
        << r.out;
    // Examples are numbered from 1 and samples from 0, so example 1 is t0 and example 5 is t4.
    for (int i = 1; i <= 5; ++i)
        EXPECT_NE(r.out.find("数据集id：9400004,示例样本id" + std::to_string(i) + "：t" + std::to_string(i - 1)),
                  std::string::npos)
            << r.out;
    EXPECT_EQ(r.out.find("示例样本id6"), std::string::npos);
    EXPECT_EQ(r.out.find("批量更新结束"), std::string::npos);
    auto sent = sent_messages();
    // Taken before the second run, so the count belongs to the first: the session was opened with
    // init, but no dataset was started.
    ASSERT_EQ(sent.size(), 1u) << "only the init";

    auto env = allowed;
    // With skipping on, dataset t is passed over instead of rejected; as the file holds nothing
    // else, no valid sample is left and the run still fails.
    env["DS_ENV_SKIP_TEMP_VER"] = "skip";
    RunResult skipped = update(env);
    EXPECT_EQ(skipped.status, 1);
    EXPECT_NE(skipped.out.find("有效样本数量为0"), std::string::npos) << skipped.out;
}

}  // namespace
}  // namespace ds::test
