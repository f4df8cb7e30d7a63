// annotate against ds-platform: a file of annotation results checked line by line and handed
// over as a crowd-annotation task.
#include <gtest/gtest.h>

#include <fstream>

#include "e2e/workspace_seed.h"

namespace ds::test {
namespace {

// Runs the annotate command on generated JSON-lines files and checks both its console output and
// what the platform received. line builds one record, optionally with a key removed to make it
// invalid, and the fixture writes such records to a file and runs the command on it. The seed
// holds two datasets whose sample ids carry the prefixes a and b, so a test can predict which
// dataset a line is counted under.
std::string line(const std::string& sample_id, const char* skip = "") {
    util::Json o = util::Json::object();
    o["sample_id"] = sample_id;
    o["engine"] = "crowd";
    o["annotated_time"] = "2026-12-01 10:00:00";
    o["annotation"] = util::Json::array({{{"transcription", {{"text", {"你好"}}}}}});
    if (*skip) o.erase(skip);
    return util::json_line(o);
}

// Dataset a gets ids a0 to a1999 and b gets b0 to b499, which together match the 2,500 valid lines
// of the counting test.
util::Json seed_with_two_datasets() {
    util::Json seed = PlatformFixture::default_seed();
    util::Json a = workspace_dataset("norvane_phy_ann_a", "9200001", "NON_PUBLIC", {"v1.0.0"});
    util::Json b = workspace_dataset("norvane_phy_ann_b", "9200002", "NON_PUBLIC", {"v1.0.0"});
    a["sampleIds"] = util::Json::array();
    b["sampleIds"] = util::Json::array();
    for (int i = 0; i < 2000; ++i) a["sampleIds"].push_back("a" + std::to_string(i));
    for (int i = 0; i < 500; ++i) b["sampleIds"].push_back("b" + std::to_string(i));
    seed["datasets"].push_back(a);
    seed["datasets"].push_back(b);
    return seed;
}

// platform must stay declared before file, whose initialiser asks it for the root directory.
class AnnotateE2E : public ::testing::Test {
protected:
    PlatformFixture platform{seed_with_two_datasets()};
    fs::path file = platform.root() / "tasks.jsonl";

    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // command starts.
    void write(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
    RunResult annotate() { return platform.run_ds({"annotate", "-f", file.string(), "-c", "第一批"}); }
};

TEST_F(AnnotateE2E, ValidLinesAreCountedByDatasetAndTheWholeFileUploaded) {
    // 2,500 valid lines, dataset a's samples spread over every lookup, and one line without engine.
    std::string text;
    for (int i = 0; i < 2500; ++i) {
        // Each fifth line goes to b, the rest to a without gaps: i = 4 gives b0, i = 5 gives a4, i
        // = 2498 gives a1999 and i = 2499 gives b499.
        text += i % 5 == 4 ? line("b" + std::to_string(i / 5)) : line("a" + std::to_string(i - i / 5));
        if (i == 10) text += line("a9999", "engine");
    }
    write(text);
    RunResult r = annotate();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("json不包含[engine],请确认数据格式是否正确，行号:12"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("已经校验1000条数据"), std::string::npos);
    EXPECT_NE(r.out.find("已经校验2000条数据"), std::string::npos);
    EXPECT_NE(r.out.find("众标任务创建结束,请到页面查看任务"), std::string::npos);

    auto lookups = platform.requests_to("/sampleSource/getDsIdBySampleIds");
    ASSERT_EQ(lookups.size(), 3u);
    std::vector<size_t> sizes;
    for (const auto& l : lookups)
        sizes.push_back(util::Json::parse(l["body"].get<std::string>())["sampleSourceList"].size());
    // The sizes add up to 2,500, so the invalid line is left out of the lookups.
    EXPECT_EQ(sizes, (std::vector<size_t>{1001, 1001, 498}));

    util::Json task = platform.query("SELECT ds_count, sample_count, comment, content FROM annotate_tasks");
    ASSERT_EQ(task.size(), 1u);
    EXPECT_EQ(task[0]["ds_count"], 2);
    EXPECT_EQ(task[0]["sample_count"], 2500);
    EXPECT_EQ(task[0]["comment"], "第一批");
    EXPECT_EQ(task[0]["content"], text) << "the skipped line is uploaded too";
}

TEST_F(AnnotateE2E, NoValidLineBadAnnotationsAndBadJson) {
    // Both lines lack a required key, so no valid line remains; that ends with status 0 and
    // creates no task.
    write(line("a1", "annotated_time") + line("a2", "annotated_time"));
    RunResult none = annotate();
    EXPECT_EQ(none.status, 0) << none.out;
    EXPECT_NE(none.out.find("有效标注为0"), std::string::npos) << none.out;
    EXPECT_TRUE(platform.requests_to("/annotateTask/create").empty());

    // The first three cases start with a valid line, so they show that one bad line later in the
    // file stops the whole task. The second puts an empty line between two valid ones.
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {line("a1") +
             R"({"sample_id": "a2", "engine": "e", "annotated_time": "t", "annotation": {"speaker": {"age": "teen"}}})"
             "\n",
         "标注验证失败, 错误字段[age]"},
        {line("a1") + "\n" + line("a2"), "Expecting value: line 1 column 1 (char 0)"},
        {line("a1") + "{\"sample_id\": \n", "parse error"},
        {"", "有效标注为0"},
    };
    for (const auto& c : cases) {
        write(c.text);
        RunResult r = annotate();
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.message << "\n" << r.out;
    }
    // The request log covers the whole test, so this speaks for the four cases and the earlier run
    // together.
    EXPECT_TRUE(platform.requests_to("/annotateTask/create").empty());
    RunResult missing = platform.run_ds({"annotate", "-f", "/nowhere/t.jsonl", "-c", "x"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("文件不存在，请校验路径是否正确：/nowhere/t.jsonl"), std::string::npos) << missing.out;
}

}  // namespace
}  // namespace ds::test
