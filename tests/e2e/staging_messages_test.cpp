// What a user meets when staging samples: skip warnings, errors with line numbers in
// the whole file, update and rm records, and sample ids owned by other datasets.
#include <gtest/gtest.h>

#include "e2e/staging_e2e_support.h"

namespace ds::test::staging_e2e {
namespace {

// Runs the ds command against a seeded platform and compares what it prints with what it leaves in
// the workspace's change directory. A test writes a JSON-lines file, passes it to add, update or
// rm, and then finds the staged files by the md5 of that input. Each test has its own fixture, but
// the runs inside one test share a workspace, so change files left by one run are still there for
// the next. Several expectations rest on this: they count records that pile up, or records left
// behind by a run that failed.
class StagingMessages : public ::testing::Test {
protected:
    AudioInputs audio;
    // Members are initialised in declaration order, and this chain needs it: the seed reads audio,
    // the workspace is made on the platform, and staging is a path below the workspace.
    PlatformFixture platform{staging_seed(audio)};
    fs::path ws = make_workspace(platform, kDsName, "phy");
    fs::path staging = ws / ".ds_cache/changes/v1.0.0";

    // Puts the worker count in front of the subcommand and runs in the workspace directory. The
    // vector is taken by value, so the insertion never reaches the caller's list.
    RunResult ds(std::vector<std::string> args, int pc = 1) {
        args.insert(args.begin(), {"--pc", std::to_string(pc)});
        return platform.run_ds(args, {{"DS_TEST", "1"}}, ws);
    }
    std::string file(const std::string& name, const std::string& text) {
        write_text(platform.root() / name, text);
        return (platform.root() / name).string();
    }
    // Builds one record with its line end. The extra text goes in after the attribute object, so
    // it must start with a comma. Nothing is escaped, so an id or path holding a quote or
    // backslash would give broken JSON.
    std::string line(const std::string& id, const std::string& path, const std::string& extra = "") {
        return R"({"sample_id": ")" + id + R"(", "attribute": {"path": ")" + path + R"(", "file_type": "audio"})" +
               extra + "}\n";
    }
    // Joins the result files staged for one input. The lookup uses the input's md5 as it is now,
    // so the file must not change between the ds run and this call. With nothing staged the result
    // is an empty string.
    std::string results(const std::string& sample_file) {
        std::string all;
        for (const auto& f :
             staged_files(staging, "raw-data-annotation-result.jsonl-" + util::get_file_md5(sample_file))) {
            all += read_text(f);
        }
        return all;
    }
};

TEST_F(StagingMessages, SkipWarningsAndErrorsOfAdd) {
    const std::string b = audio / "b.wav";
    // The copy makes the path with a blank real, so a missing file cannot be the reason for the
    // message of that case.
    fs::copy_file(b, audio.dir / "a b.wav");
    struct Case {
        std::string name, content, expected;
        // Skipping alone is no failure. One good sample is enough for status 0, and a missing
        // feature file drops the feature but keeps its sample. The run fails when no sample is
        // left or a record is in error.
        bool fails;
        // The case with two workers has its repeated d2 in different chunks, and the message
        // expected there names no line.
        int pc = 1;
    } cases[] = {
        {"missing raw file", line("k1", b) + line("k2", "/nowhere/x.wav"),
         "WARN  样本文件/nowhere/x.wav不存在,跳过样本", false},
        {"blank in id", line("k 3", b) + line("k4", b),
         "WARN  校验失败: sample_id 格式非法。Value: k 3。 原因: 包含空格。", false},
        {"missing feature file", line("k5", b, R"(, "feature": [{"feat": "fb", "path": "/nowhere/f.ark:1"}])"),
         "WARN  特征文件/nowhere/f.ark不存在,跳过特征", false},
        {"every sample skipped", line("k6", "/nowhere/y.wav"), "有效样本数量为0", true},
        {"empty file", "", "有效样本数量为0", true},
        {"duplicate id in a chunk", line("d1", b) + "\n" + line("d1", b),
         "样本文件异常，行号：3，错误消息：样本文件中存在重复sample_id：d1，请确保所有sample_id唯一。", true},
        {"duplicate id across chunks", line("d2", b) + line("d3", b) + line("d2", b),
         "[样本文件中存在重复sample_id：d2，请确保所有sample_id唯一。]", true, 2},
        {"relative path on line 2", line("r1", b) + line("r2", "x.wav"),
         "样本文件异常，行号：2，错误消息：文件路径必须是绝对路径：x.wav", true},
        {"file type",
         R"({"sample_id": "t1", "attribute": {"path": ")" + b +
             R"(", "file_type": "text"}})"
             "\n",
         "样本文件异常，行号：1，错误消息：此数据集只允许上传[audio]类型的样本，非法样本类型：[text]", true},
        {"no raw file",
         R"({"sample_id": "t2", "annotation": []})"
         "\n",
         "样本文件异常，行号：1，错误消息：非文本类数据集,必须要有文件路径", true},
        {"blank in file name", line("n1", audio / "a b.wav"),
         "样本文件异常，行号：1，错误消息：样本文件" + audio / "a b.wav" +
             "名称不合法，不允许存在空格，单双引号,跳过样本",
         true},
        {"feature path form", line("p1", b, R"(, "feature": [{"feat": "fb", "path": "/x.ark"}])"),
         "样本文件异常，行号：1，错误消息：feature的path必须符合格式： 特征文件路径:偏移量", true},
        {"line not an object", line("o1", b) + "[1]\n", "样本文件异常，行号：2，错误消息：json转换失败  内容:[1]",
         true},
    };
    // The cases run one after another in the same workspace, so no sample id is used by two of
    // them; keep new ids distinct, or an earlier add may affect the outcome.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = ds({"add", "-sf", file("s.jsonl", c.content)}, c.pc);
        EXPECT_EQ(r.status, c.fails ? 1 : 0) << r.out << r.err;
        EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
    }
    // This file is never written, so the run meets a sample file that does not exist.
    auto r = ds({"add", "-sf", (platform.root() / "none.jsonl").string()});
    EXPECT_NE(r.out.find("命令执行失败,错误：[样本文件不存在]"), std::string::npos) << r.out;
}

TEST_F(StagingMessages, ArchiveOffsetsWithTheQualitySwitchOff) {
    std::string ark = audio / "f.ark";
    // The part after the colon is an offset into the archive: f.ark:120 is staged under the name
    // sample/f.ark with ark_offset 120.
    std::string f = file("ark.jsonl", line("ark1", ark + ":120"));
    auto r = ds({"add", "-dqs", "off", "-sf", f});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_text(ws / ".ds_cache/data_quality_switch"), "off");
    // The sample has no annotation, so a single COMMON record is the whole expected content.
    EXPECT_EQ(results(f),
              R"({"event": "raw_ann_add", "params": {"name": "sample/f.ark", "sample_id": "ark1", "seg_id": "", )"
              R"("annotation_type": "COMMON", "update_raw_data_ann": false, "sample_operation": true, "annotations": )"
              R"({"sample_id": "ark1", "parent_sample_id": "ark1", "seg_id": "", "ark_offset": 120}}})"
              "\n");
}

TEST_F(StagingMessages, UpdateAppendsAndRmStagesRemovals) {
    const std::string b = audio / "b.wav";
    std::string add_file = file("add.jsonl", line("u1", b));
    ASSERT_EQ(ds({"add", "-sf", add_file}).status, 0);

    // The annotation gives this file a different md5 from add.jsonl, so results(upd) sees the
    // update records without those of the add.
    std::string upd = file("upd.jsonl", line("u1", b, R"(, "annotation": [{"transcription": {"text": ["x"]}}])"));
    // One sample with one annotation gives two records, COMMON and SAMPLE. The same input is
    // staged twice, so the count is 2 after the first run and 4 after the second.
    for (int run = 1; run <= 2; ++run) {
        auto r = ds({"update", "-sf", upd});
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("校验sample_id..."), std::string::npos);
        auto lines = lines_of(results(upd));
        // Each run appends its samples to the sample-id-checked file, so the records repeat.
        ASSERT_EQ(lines.size(), 2u * static_cast<size_t>(run));
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; the rest of the record is left open.
        EXPECT_EQ(
            lines[0].rfind(
                R"({"event": "raw_ann_update", "params": {"name": "sample/b.wav", "sample_id": "u1", "seg_id": "", )",
                0),
            0u)
            << lines[0];
        EXPECT_EQ(
            lines[1].rfind(
                R"({"event": "raw_ann_update", "params": {"name": "sample/b.wav", "sample_id": "u1", "seg_id": "000000000", "annotation_type": "SAMPLE")",
                0),
            0u);
        // Unlike the result file, this one holds a single record after either run. Its event is
        // raw_data_add even though the command was update.
        std::string raw = read_text(staged_files(staging, "raw-data.jsonl-" + util::get_file_md5(upd)).at(0));
        EXPECT_EQ(
            raw,
            R"({"event": "raw_data_add", "params": {"target_path": "sample", "force": false, "file_type": "audio", "paths": {")" +
                b +
                R"(": "b.wav"}}})"
                "\n");
    }

    std::string rm = file("rm.jsonl", "{\"sample_id\": \"u1\"}\n");
    auto r = ds({"rm", "-sf", rm});
    ASSERT_EQ(r.status, 0) << r.out;
    // A removal needs nothing but the id: the name is null and the annotations are the word all in
    // a list.
    EXPECT_EQ(
        results(rm),
        R"({"event": "raw_ann_rm", "params": {"name": null, "sample_id": "u1", "seg_id": "", "annotation_type": "COMMON", )"
        R"("update_raw_data_ann": false, "sample_operation": true, "annotations": ["all"]}})"
        "\n");
    EXPECT_TRUE(staged_files(staging, "raw-data.jsonl-" + util::get_file_md5(rm)).empty());
}

TEST_F(StagingMessages, IdsOfAnotherDatasetStopTheAddBeforeConversion) {
    const std::string b = audio / "b.wav";
    // One id is free and the other belongs to another dataset, which shows that a single conflict
    // stops the whole add.
    std::string f = file("c.jsonl", line("mine-1", b) + line("pub-0001", b));
    auto r = ds({"add", "-sf", f});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("样本ID已经被注册：样本ID=pub-0001，数据集ID=1000001，若需跳过冲突sample_id并获取完整sample_"
                         "id列表，可添加参数--ignore。"),
              std::string::npos)
        << r.out;
    std::string alias = util::get_file_md5(f);
    EXPECT_TRUE(staged_files(staging, "raw-data-annotation-result.jsonl-" + alias).empty());
    auto checked = staged_files(staging, "raw-data-annotation-sample-id-checked.jsonl-" + alias);
    // The checked file is written although the run fails. It keeps the sample that passed and
    // leaves out the conflicting one, while no result file exists.
    ASSERT_EQ(checked.size(), 1u);
    std::string kept = read_text(checked[0]);
    EXPECT_NE(kept.find("mine-1"), std::string::npos);
    EXPECT_EQ(kept.find("pub-0001"), std::string::npos);
}

}  // namespace
}  // namespace ds::test::staging_e2e

namespace ds::test::staging_e2e {
namespace {

TEST_F(StagingMessages, EarlierStepsStayStagedWhenALaterStepFails) {
    const std::string b = audio / "b.wav";
    std::string df =
        file("ds.json", R"({"type": ["audio"], "audio": {"acoustic": {"sample_rate": 16000}}, "note": "é"})"
                        "\n");
    // The missing file stands last, so two good records are handled before the failure. The second
    // brings its own event value, which the staged record replaces.
    std::string ef = file("extra.jsonl", "{\"path\": \"" + b + "\", \"desc\": \"one\"}\n{\"path\": \"" + b +
                                             "\", \"event\": \"x\"}\n{\"path\": \"/nowhere/e.txt\"}\n");
    std::string sf = file("skip.jsonl", line("z1", "/nowhere/z.wav"));
    auto r = ds({"add", "-df", df, "-ef", ef, "-sf", sf});
    EXPECT_EQ(r.status, 1);
    // The sample file would fail as well, so this message shows that the extra file is handled
    // first.
    EXPECT_NE(r.out.find("命令执行失败,错误：[文件/nowhere/e.txt不存在]"), std::string::npos) << r.out;
    EXPECT_EQ(
        read_text(staging / "ds-annotation.jsonl"),
        R"({"event": "ds_ann_add", "params": {"annotations": {"type": ["audio"], "audio": {"acoustic": {"sample_rate": 16000}}, "note": "\u00e9"}}})"
        "\n");
    // The two records before the missing file stay; a member "event" keeps its place.
    EXPECT_EQ(read_text(staging / "extra-data.jsonl"),
              "{\"path\": \"" + b + "\", \"desc\": \"one\", \"event\": \"extra_data_add\", \"local_path\": \"" + b +
                  "\"}\n" + "{\"path\": \"" + b + "\", \"event\": \"extra_data_add\", \"local_path\": \"" + b +
                  "\"}\n");

    // With a good extra file the run reaches the sample file, whose samples are all skipped.
    std::string ef2 = file("extra2.jsonl", "{\"path\": \"" + b + "\"}\n");
    r = ds({"add", "-df", df, "-ef", ef2, "-sf", sf});
    EXPECT_NE(r.out.find("命令执行失败,错误：[有效样本数量为0]"), std::string::npos) << r.out;
    // The failed first run left one dataset record and two extra records. This run appends one of
    // each, giving 2 and 3.
    EXPECT_EQ(lines_of(read_text(staging / "ds-annotation.jsonl")).size(), 2u);
    EXPECT_EQ(lines_of(read_text(staging / "extra-data.jsonl")).size(), 3u);

    // rm stages extra removals without looking for the files.
    ASSERT_EQ(ds({"add", "-sf", file("z2.jsonl", line("z2", b))}).status, 0);
    r = ds({"rm", "-sf", file("rmz.jsonl", "{\"sample_id\": \"z2\"}\n"), "-ef", ef});
    ASSERT_EQ(r.status, 0) << r.out;
    auto extra = lines_of(read_text(staging / "extra-data.jsonl"));
    // The file that made add fail is accepted here: its three removals join the three records
    // already staged.
    ASSERT_EQ(extra.size(), 6u);
    EXPECT_EQ(extra.back(),
              "{\"path\": \"/nowhere/e.txt\", \"event\": \"extra_data_rm\", \"local_path\": \"/nowhere/e.txt\"}\n");
}

}  // namespace
}  // namespace ds::test::staging_e2e
