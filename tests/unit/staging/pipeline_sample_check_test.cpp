/*
 * Checks sample_check, which validates one sample and returns it completed with derived fields,
 * returns nothing when the sample is to be skipped, or throws DsError when it is refused. Probe
 * supplies the pluggable rules and counts quality probes, and check() parses a line and passes it
 * on with those rules. The caller keeps the set of seen files, so one set can span several
 * samples. Expected results are compared as dumped JSON, so key order and number form count too.
 */
#include "staging/sample_check.h"

#include <gtest/gtest.h>

#include "core/ds_error.h"
#include "unit/staging/logic_test_dir.h"

namespace ds::staging {
namespace {

using testing::TestDir;
using util::Json;

// Rules that accept everything and count the quality probes.
struct Probe {
    // Counts calls across all rules() objects made from this Probe, since they share it through
    // the captured pointer.
    int quality_calls = 0;
    // The answer of the quality rule. It is read at call time, so a test can change it between
    // samples.
    bool quality = true;
    // The quality rule captures this, so the Probe must outlive the returned rules. check() meets
    // that by using them within one call.
    SampleRules rules() {
        SampleRules r;
        r.check_line = [](const Json&) {};
        // Refuses an entry with the key "bad", which lets a test see that an error thrown by a
        // rule reaches the caller unchanged.
        r.check_entry = [](const Json& e) {
            if (e.contains("bad")) throw DsError("entry refused");
        };
        r.data_quality = [this](const std::set<std::string>&, const std::string&, const Json&, const Json*) {
            ++quality_calls;
            return quality;
        };
        r.file_format = [](const std::string&, const std::string& f) { return f.find(".exe") == std::string::npos; };
        return r;
    }
};

// The caller owns seen and must pass the same set again for files to be remembered; a fresh set
// makes a sample independent of earlier ones.
std::optional<Json> check(const std::string& line, Probe& probe, std::set<std::string>& seen,
                          OperateType op = OperateType::ADD, const std::string& type = "audio") {
    return sample_check(Json::parse(line), probe.rules(), type, seen, op);
}

TEST(PipelineSampleCheck, CommonEntryCarriesInfoOffsetAndDuration) {
    Probe p;
    std::set<std::string> seen;
    auto s = check(R"({"sample_id": "s1", "sample_info": {"device_id": "d"},
        "attribute": {"path": "/d//x.ark:120", "file_type": "audio"},
        "annotation": [{"timestamp": {"begin_time": 0, "end_time": 1.5}, "seg_id": "keep?"},
                       {"timestamp": {"begin_time": 2, "end_time": 3}},
                       {"timestamp": {"begin_time": 5, "end_time": 4}}]})",
                   p, seen);
    ASSERT_TRUE(s);
    // A common entry is put ahead of the three given ones. Its duration is (1.5 - 0) + (3 - 2) =
    // 2.5 seconds, or 2500.0 ms; the third entry ends before it begins and adds nothing. Segment
    // ids are numbered from 0 by position, so the given "keep?" is overwritten. The path stays as
    // written, while local_file_path loses the doubled slash and the offset, which becomes
    // ark_offset 120.
    EXPECT_EQ(util::dump_json(*s),
              R"({"sample_id": "s1", "sample_info": {"device_id": "d"}, "attribute": {"path": "/d//x.ark:120", )"
              R"("file_type": "audio", "local_file_path": "/d/x.ark"}, "annotation": [{"sample_id": "s1", )"
              R"("parent_sample_id": "s1", "seg_id": "", "sample_info": {"device_id": "d"}, "ark_offset": 120, )"
              R"("duration": 2500.0}, {"timestamp": {"begin_time": 0, "end_time": 1.5}, "seg_id": "000000000", )"
              R"("sample_id": "s1"}, {"timestamp": {"begin_time": 2, "end_time": 3}, "sample_id": "s1", "seg_id": )"
              R"("000000001"}, {"timestamp": {"begin_time": 5, "end_time": 4}, "sample_id": "s1", "seg_id": )"
              R"("000000002"}], "parent_sample_id": "s1", "feature": []})");
    // Files are remembered by the cleaned path without its offset, so samples at other offsets in
    // one archive share this entry.
    EXPECT_EQ(seen.count("/d/x.ark"), 1u);
}

TEST(PipelineSampleCheck, SmallShapes) {
    struct Case {
        // The first case gives (3 - 1) * 1000 = 2000, not 2000.0. The second keeps its given
        // parent "p", where the first falls back to its own sample_id, and has no duration because
        // there are no timestamps.
        std::string line, type, expected;
    } cases[] = {
        // Integral times keep an integral duration; no ".ark:" keeps the whole path.
        {R"({"sample_id": "a", "attribute": {"path": "/d/x.wav:5", "file_type": "audio"},
            "annotation": [{"timestamp": {"begin_time": 1, "end_time": 3}}]})",
         "audio", R"({"sample_id": "a", "parent_sample_id": "a", "seg_id": "", "duration": 2000})"},
        // A text sample without a raw file gets the common entry alone.
        {R"({"sample_id": "t", "parent_sample_id": "p", "annotation": []})", "text",
         R"({"sample_id": "t", "parent_sample_id": "p", "seg_id": ""})"},
    };
    for (const auto& c : cases) {
        Probe p;
        std::set<std::string> seen;
        auto s = check(c.line, p, seen, OperateType::ADD, c.type);
        ASSERT_TRUE(s) << c.line;
        // Index 0 is the common entry, which is added even when the annotation list is empty.
        EXPECT_EQ(util::dump_json((*s)["annotation"][0]), c.expected);
    }
    Probe p;
    std::set<std::string> seen;
    // Here the sample has no annotation key at all and must still pass, since it has an attribute.
    EXPECT_EQ((*check(R"({"sample_id": "a", "attribute": {"path": "/d/x.wav:5", "file_type": "audio"}})", p,
                      seen))["attribute"]["local_file_path"],
              "/d/x.wav:5");
}

TEST(PipelineSampleCheck, ErrorsInRuleOrder) {
    // The op matters: an ADD to an audio dataset without a raw file stops at the missing path, so
    // the cases that test annotation or feature entries alone use UPDATE to get past that rule.
    struct Case {
        std::string line, message;
        OperateType op = OperateType::ADD;
    } cases[] = {
        {R"({"sample_id": "a"})", "必须包含attribute，annotation，feature中任意一个"},
        {R"({"sample_id": "a", "annotation": []})", "非文本类数据集,必须要有文件路径"},
        {R"({"sample_id": "a", "attribute": {"path": "x.wav", "file_type": "audio"}})",
         "文件路径必须是绝对路径：x.wav"},
        {R"({"sample_id": "a", "attribute": {"path": "/d/a b.wav", "file_type": "audio"}})",
         "样本文件/d/a b.wav名称不合法，不允许存在空格，单双引号,跳过样本"},
        {R"({"sample_id": "a", "attribute": {"path": "/d/it's.wav", "file_type": "audio"}})",
         "样本文件/d/it's.wav名称不合法，不允许存在空格，单双引号,跳过样本"},
        {R"({"sample_id": "a", "attribute": {"path": "/d/a.txt", "file_type": "text"}})",
         "此数据集只允许上传[audio]类型的样本，非法样本类型：[text]"},
        {R"({"sample_id": "a", "attribute": {"path": "/d/a.ark:x1", "file_type": "audio"}})", "偏移量必须是整数：x1"},
        {R"({"sample_id": "a", "attribute": {"path": "/d/a.wav", "file_type": "audio", "target_path": "a/../../x"}})",
         "target_path不合法：a/../../x"},
        {R"({"sample_id": "a", "annotation": [{"bad": 1}]})", "entry refused", OperateType::UPDATE},
        {R"({"sample_id": "a", "feature": [{"feat": "f", "path": "/d/f.ark"}]})",
         "feature的path必须符合格式： 特征文件路径:偏移量", OperateType::UPDATE},
        {R"({"sample_id": "a", "feature": [{"feat": "f", "path": "/a:1:2"}]})",
         "feature的path必须符合格式： 特征文件路径:偏移量", OperateType::UPDATE},
        {R"({"sample_id": "a", "feature": [{"feat": "f", "path": "d/f.ark:1"}]})", "文件路径必须是绝对路径：d/f.ark",
         OperateType::UPDATE},
    };
    for (const auto& c : cases) {
        Probe p;
        std::set<std::string> seen;
        try {
            check(c.line, p, seen, c.op);
            ADD_FAILURE() << c.line;
        } catch (const DsError& e) {
            // The whole message is compared. A sample can break more than one rule, so the text
            // also shows which rule came first.
            EXPECT_EQ(std::string(e.what()), c.message) << c.line;
        }
    }
}

TEST(PipelineSampleCheck, SeenFilesAreProbedOnceAndFormatIsAlwaysChecked) {
    Probe p;
    std::set<std::string> seen;
    std::string line = R"({"sample_id": "a", "attribute": {"path": "/d/a.wav", "file_type": "audio"}})";
    EXPECT_TRUE(check(line, p, seen));
    EXPECT_TRUE(check(line, p, seen));
    // The second call finds /d/a.wav in seen, so the file is not probed again though the sample is
    // still returned.
    EXPECT_EQ(p.quality_calls, 1);
    // A file of a refused format makes the sample be skipped with an empty result instead of an
    // exception.
    EXPECT_FALSE(check(R"({"sample_id": "b", "attribute": {"path": "/d/a.exe", "file_type": "audio"}})", p, seen));
    p.quality = false;
    EXPECT_FALSE(check(R"({"sample_id": "c", "attribute": {"path": "/d/c.wav", "file_type": "audio"}})", p, seen));
    // A file that fails the quality probe is not remembered; otherwise a later sample using it
    // would skip the probe and be accepted.
    EXPECT_EQ(seen.count("/d/c.wav"), 0u);
}

TEST(PipelineSampleCheck, FeaturesAreKeptSkippedOrRefused) {
    TestDir dir;
    // Features are looked up on disk, so the archives to be kept must really exist; their content
    // is not needed, and empty files will do.
    std::string f1 = dir.write("f1.ark", ""), f2 = dir.write("f2.ark", "");
    Probe p;
    std::set<std::string> seen;
    auto s = check(R"({"sample_id": "a", "feature": [{"feat": "fbank", "path": ")" + f1 +
                       R"(:7"}, {"feat": "gone", "path": "/nowhere/x.ark:1"}, {"feat": "mfcc", "path": ")" + f2 +
                       R"(:0"}]})",
                   p, seen, OperateType::UPDATE);
    ASSERT_TRUE(s);
    // "gone" names a file that does not exist and is dropped from the list without failing the
    // sample.
    ASSERT_EQ((*s)["feature"].size(), 2u);
    // The feature keeps its path as given and gains the part before the colon as local_file_path
    // and the part after it as the number 7.
    EXPECT_EQ(util::dump_json((*s)["feature"][0]),
              R"({"feat": "fbank", "path": ")" + f1 + R"(:7", "local_file_path": ")" + f1 + R"(", "ark_offset": 7})");
    // The two cases are mirror images: two feats naming one file, and one feat naming two files.
    // Both refuse the sample instead of dropping a feature.
    struct Case {
        std::string features, message;
    } cases[] = {
        {R"([{"feat": "a", "path": ")" + f1 + R"(:1"}, {"feat": "b", "path": ")" + f1 + R"(:2"}])",
         "多种feat不可以指向同一个文件" + f1},
        {R"([{"feat": "a", "path": ")" + f1 + R"(:1"}, {"feat": "a", "path": ")" + f2 + R"(:2"}])", "a不可以重复录入"},
    };
    for (const auto& c : cases) {
        // A new set per case keeps files noted by one case from affecting the next.
        std::set<std::string> fresh;
        try {
            check(R"({"sample_id": "a", "feature": )" + c.features + "}", p, fresh, OperateType::UPDATE);
            ADD_FAILURE() << c.features;
        } catch (const DsError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

}  // namespace
}  // namespace ds::staging
