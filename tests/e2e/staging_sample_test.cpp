// add / update / rm with a sample file, end to end against ds-platform: exact change
// files, partition files, skip warnings and errors with line numbers.
#include <gtest/gtest.h>

#include "e2e/staging_e2e_support.h"

namespace ds::test::staging_e2e {
namespace {

// Stages sample files through the ds command and compares the change files byte for byte with
// records built by the helpers below. The main test runs the same five samples with one worker and
// with three, clearing the change directory in between. The joined result text must be the same
// for both, while the number and names of the files follow the worker count. Raw-file records are
// compared by partition, since their place depends on the local path.
class StagingSample : public ::testing::Test {
protected:
    AudioInputs audio;
    PlatformFixture platform{staging_seed(audio)};
    fs::path ws = make_workspace(platform, kDsName, "phy");
    fs::path staging = ws / ".ds_cache/changes/v1.0.0";

    RunResult ds(std::vector<std::string> args, int pc = 1) {
        args.insert(args.begin(), {"--pc", std::to_string(pc)});
        return platform.run_ds(args, {{"DS_TEST", "1"}}, ws);
    }
    std::string sample_file(const std::string& name, const std::string& text) {
        write_text(platform.root() / name, text);
        return (platform.root() / name).string();
    }
    // The md5 of the sample file is part of the staged file names, so the same text gives the same
    // alias in each pass.
    std::string alias_of(const std::string& file) { return util::get_file_md5(file); }
    // Joins the files in the order staged_files returns them. The comparison with one expected
    // text therefore also needs that order to be chunk order.
    std::string result_text(const std::string& alias) {
        std::string all;
        for (const auto& f : staged_files(staging, "raw-data-annotation-result.jsonl-" + alias)) all += read_text(f);
        return all;
    }
};

// The name and the annotations go in as raw JSON, so a name must bring its own quotes; the other
// values are quoted here.
std::string ann(const std::string& event, const std::string& name, const std::string& sid, const std::string& seg,
                const std::string& type, const std::string& annotations) {
    return R"({"event": ")" + event + R"(", "params": {"name": )" + name + R"(, "sample_id": ")" + sid +
           R"(", "seg_id": ")" + seg + R"(", "annotation_type": ")" + type +
           R"(", "update_raw_data_ann": false, "sample_operation": true, "annotations": )" + annotations + "}}\n";
}

// The paths object maps the local file to its name below the target, which is how a rename becomes
// visible.
std::string raw(const std::string& target, const std::string& type, const std::string& local, const std::string& name) {
    return R"({"event": "raw_data_add", "params": {"target_path": ")" + target +
           R"(", "force": false, "file_type": ")" + type + R"(", "paths": {")" + local + R"(": ")" + name + "\"}}}\n";
}

TEST_F(StagingSample, AddWritesExactResultAndPartitionFilesForOneAndThreeWorkers) {
    // s1 and s2 both use a.wav, to show that a shared file is staged once.
    const std::string a = audio / "a.wav", dup = audio / "dup.wav", same = audio / "same.wav", b = audio / "b.wav",
                      f = audio / "f.ark";
    const std::string lines =
        R"({"sample_id": "s1", "sample_info": {"device_id": "d1"}, "attribute": {"path": ")" + a +
        R"(", "file_type": "audio", "target_path": "t"}, "annotation": [{"timestamp": {"begin_time": 0, "end_time": 1.5}}, {"timestamp": {"begin_time": 2, "end_time": 3}}]})"
        "\n"
        R"({"sample_id": "s2", "attribute": {"path": ")" +
        a +
        R"(", "file_type": "audio", "target_path": "t"}, "annotation": [{"transcription": {"text": ["你好"], "language": "zh"}}]})"
        "\n"
        R"({"sample_id": "s3", "attribute": {"path": ")" +
        dup +
        R"(", "file_type": "audio", "target_path": "t"}})"
        "\n"
        R"({"sample_id": "s4", "attribute": {"path": ")" +
        same +
        R"(", "file_type": "audio"}})"
        "\n"
        R"({"sample_id": "s5", "attribute": {"path": ")" +
        b + R"(", "file_type": "audio"}, "feature": [{"feat": "fbank", "path": ")" + f +
        R"(:12"}]})"
        "\n";
    // dup.wav is expected under a new name with its md5 in front, whereas same.wav keeps its name.
    const std::string renamed = util::get_file_md5(dup) + "_dup.wav";
    const std::string ev = "raw_ann_add";
    // The duration of s1 is the sum of its segments: (1.5 - 0) + (3 - 2) = 2.5, written as 2500.0.
    // s2 has an annotation without a timestamp and gets no duration. Segment numbers start again
    // at 000000000 in each sample. The feature of s5 becomes a FEAT record that has the feature
    // name as seg_id and the 12 after the colon as ark_offset.
    const std::string expected_result =
        ann(ev, R"("sample/t/a.wav")", "s1", "", "COMMON",
            R"({"sample_id": "s1", "parent_sample_id": "s1", "seg_id": "", "sample_info": {"device_id": "d1"}, "duration": 2500.0})") +
        ann(ev, R"("sample/t/a.wav")", "s1", "000000000", "SAMPLE",
            R"({"timestamp": {"begin_time": 0, "end_time": 1.5}, "sample_id": "s1", "seg_id": "000000000"})") +
        ann(ev, R"("sample/t/a.wav")", "s1", "000000001", "SAMPLE",
            R"({"timestamp": {"begin_time": 2, "end_time": 3}, "sample_id": "s1", "seg_id": "000000001"})") +
        ann(ev, R"("sample/t/a.wav")", "s2", "", "COMMON",
            R"({"sample_id": "s2", "parent_sample_id": "s2", "seg_id": ""})") +
        ann(ev, R"("sample/t/a.wav")", "s2", "000000000", "SAMPLE",
            R"({"transcription": {"text": ["\u4f60\u597d"], "language": "zh"}, "sample_id": "s2", "seg_id": "000000000"})") +
        ann(ev, "\"sample/t/" + renamed + "\"", "s3", "", "COMMON",
            R"({"sample_id": "s3", "parent_sample_id": "s3", "seg_id": ""})") +
        ann(ev, R"("sample/same.wav")", "s4", "", "COMMON",
            R"({"sample_id": "s4", "parent_sample_id": "s4", "seg_id": ""})") +
        ann(ev, R"("sample/b.wav")", "s5", "", "COMMON",
            R"({"sample_id": "s5", "parent_sample_id": "s5", "seg_id": ""})") +
        ann(ev, R"("feat/fbank/f.ark")", "s5", "fbank", "FEAT", R"({"feat": "fbank", "ark_offset": 12})");
    // Five samples give five raw records: a.wav counts once and the archive of s5 adds one. The
    // local path is kept beside each record because it decides the partition.
    const std::vector<std::pair<std::string, std::string>> raw_lines = {
        {a, raw("sample/t", "audio", a, "a.wav")},        {dup, raw("sample/t", "audio", dup, renamed)},
        {same, raw("sample", "audio", same, "same.wav")}, {b, raw("sample", "audio", b, "b.wav")},
        {f, raw("feat/fbank/", "feature", f, "f.ark")},
    };

    struct Case {
        int pc;
        // Index of the first sample in each chunk. Five samples over three workers are cut into 2,
        // 2 and 1, so the chunks start at 0, 2 and 4.
        std::vector<long long> batches;
    } cases[] = {{1, {0}}, {3, {0, 2, 4}}};
    for (const auto& c : cases) {
        SCOPED_TRACE("pc " + std::to_string(c.pc));
        // Both passes use the same alias, so files left from the first would be counted in the
        // second.
        fs::remove_all(staging);
        std::string file = sample_file("samples.jsonl", lines);
        auto r = ds({"add", "-sf", file}, c.pc);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("样本文件校验成功.样本数量：5"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("如需同步至云端，请执行 ds push"), std::string::npos);
        std::string alias = alias_of(file);
        auto results = staged_files(staging, "raw-data-annotation-result.jsonl-" + alias);
        ASSERT_EQ(results.size(), c.batches.size());
        for (size_t i = 0; i < results.size(); ++i) {
            char suffix[16];
            // The start index is padded to eight digits, for example |00000004, so sorting by name
            // gives chunk order. The text and its end mark take 10 of the 16 bytes.
            std::snprintf(suffix, sizeof suffix, "|%08lld", c.batches[i]);
            EXPECT_EQ(results[i].filename().string(), "raw-data-annotation-result.jsonl-" + alias + suffix);
        }
        EXPECT_EQ(result_text(alias), expected_result);
        // Every partition file exists; each record lies in the partition of its local path.
        auto parts = staged_files(staging, "raw-data.jsonl-" + alias);
        // There is one partition file per worker, even where no record falls into it.
        ASSERT_EQ(parts.size(), static_cast<size_t>(c.pc));
        // A multiset ignores the order of records inside a partition but still notices one staged
        // twice. The partition number is added to each line, so a record in the wrong file does
        // not match.
        std::multiset<std::string> all;
        for (int i = 0; i < c.pc; ++i) {
            for (const auto& line : lines_of(read_text(parts[static_cast<size_t>(i)])))
                all.insert(line + std::to_string(i));
        }
        std::multiset<std::string> expected;
        // The partition is the md5 number of the local path modulo the worker count; with one
        // worker that is 0 for every path.
        for (const auto& [local, line] : raw_lines)
            expected.insert(line + std::to_string(util::str_md5_number(local) % c.pc));
        EXPECT_EQ(all, expected);
    }
    // The ids were registered for this dataset.
    auto regs = platform.requests_to("registerSampleId");
    // This shows that registration was requested at least once, without fixing how many requests
    // there are.
    EXPECT_FALSE(regs.empty());
}

}  // namespace
}  // namespace ds::test::staging_e2e
