/*
 * Exercises the staging pipeline on temporary directories, from cutting a sample file into chunks
 * to writing change files and raw-data caches. A test prepares a context, runs one stage, then
 * reads back the files it left or the user error it raised. Stages hand work on through files
 * named by alias and line offset, so a later stage can run alone once its input files are written
 * and ctx.alias is set.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "core/ds_error.h"
#include "core/site_config.h"
#include "staging/raw_data_md5.h"
#include "staging/sample_pipeline.h"
#include "staging/sample_pipeline_check.h"
#include "staging/sample_pipeline_convert.h"
#include "staging/sample_pipeline_lines.h"
#include "support/user_error.h"
#include "unit/staging/logic_test_dir.h"
#include "workspace/change_files.h"

namespace ds::staging {
namespace {

using testing::read_text;
using testing::TestDir;
using util::Json;

// Builds a context in which no rule refuses a sample: the line and entry checks do nothing, and
// the quality and format checks return true. An expected error therefore comes from the pipeline
// itself. ctx.journal is left for TextStage to set.
PipelineContext text_context(const TestDir& dir, int pc) {
    std::filesystem::create_directories(dir / "stage");
    PipelineContext ctx;
    ctx.staging_dir = dir / "stage";
    ctx.last_version = SiteConfig::NON_VERSION;
    ctx.ds_info = Json::parse(R"({"dsId": "7", "annotation": {"type": ["text"]}})");
    ctx.ds_file_type = "text";
    ctx.rules.check_line = [](const Json&) {};
    ctx.rules.check_entry = [](const Json&) {};
    ctx.rules.data_quality = [](const std::set<std::string>&, const std::string&, const Json&, const Json*) {
        return true;
    };
    ctx.rules.file_format = [](const std::string&, const std::string&) { return true; };
    ctx.platform.setting = [](const std::string&) { return std::string("skip"); };
    ctx.pc = pc;
    return ctx;
}

// The text pipeline over its own staging directory, writing through a journal.
struct TextStage {
    // ctx is declared before journal, so staging_dir is filled when the journal is built from it;
    // swapping the members would read it too early. ctx.journal points into this object, so take
    // ctx by reference and do not copy a TextStage.
    TextStage(const TestDir& dir, int pc) : ctx(text_context(dir, pc)), journal(ctx.staging_dir) {
        ctx.journal = &journal;
    }
    PipelineContext ctx;
    workspace::StagingJournal journal;
};

// An empty id gives a blank line instead of a record, which shifts line numbers without adding a
// sample.
std::string lines_of(std::initializer_list<std::string> ids) {
    std::string out;
    for (const auto& id : ids)
        out += id.empty() ? "\n"
                          : R"({"sample_id": ")" + id +
                                R"(", "annotation": []})"
                                "\n";
    return out;
}

// The cases fit lines divided by pc, rounded up and held between 1 and 10000: 5 lines with pc 2
// give 3, 0 lines still give 1, and 20001 with pc 2 would give 10001 but stops at 10000.
TEST(PipelineStages, ChunkSizeRule) {
    struct Case {
        long long lines;
        int pc;
        long long size;
    } cases[] = {{0, 2, 1}, {5, 2, 3}, {6, 3, 2}, {20000, 2, 10000}, {20001, 2, 10000}, {19999, 2, 10000}, {7, 1, 7}};
    for (const auto& c : cases) EXPECT_EQ(sample_chunk_size(c.lines, c.pc), c.size) << c.lines << "/" << c.pc;
}

// Six lines with pc 2 make chunks of three: a, blank, b at offset 0 and c, d, e at offset 3. The
// blank line yields no record but still counts, so the second file is batch 3.
TEST(PipelineStages, ChunksAreNamedByLineOffsetAndErrorsCarryFileLineNumbers) {
    TestDir dir;
    TextStage stage_ctx(dir, 2);
    auto& ctx = stage_ctx.ctx;
    std::string file = dir.write("s.jsonl", lines_of({"a", "", "b", "c", "d", "e"}));
    parallel_check_sample_file(file, OperateType::ADD, ctx);
    EXPECT_EQ(ctx.alias, file_md5(file));
    auto files =
        workspace::files_by_alias_in(ctx.staging_dir, SiteConfig::RAW_DATA_ANNOTATION_SCHEMA_CHECKED_FILE, ctx.alias);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(workspace::batch_of_file(files[0]), 0);
    EXPECT_EQ(workspace::batch_of_file(files[1]), 3);
    // The empty annotation list comes out as one entry with an empty seg_id that repeats the
    // sample's id, and an empty feature list is added.
    EXPECT_EQ(read_text(files[1]),
              R"({"sample_id": "c", "annotation": [{"sample_id": "c", "parent_sample_id": "c", "seg_id": ""}], )"
              R"("parent_sample_id": "c", "feature": []})"
              "\n"
              R"({"sample_id": "d", "annotation": [{"sample_id": "d", "parent_sample_id": "d", "seg_id": ""}], )"
              R"("parent_sample_id": "d", "feature": []})"
              "\n"
              R"({"sample_id": "e", "annotation": [{"sample_id": "e", "parent_sample_id": "e", "seg_id": ""}], )"
              R"("parent_sample_id": "e", "feature": []})"
              "\n");

    struct Case {
        std::string content, message;
        OperateType op = OperateType::ADD;
    } cases[] = {
        {lines_of({"a", "b", "c", "b"}), ""},  // chunks a,b | c,b: across chunks
        {lines_of({"a", "b", "c", "c"}),
         "样本文件异常，行号：4，错误消息：样本文件中存在重复sample_id：c，请确保所有sample_id唯一。"},
        {lines_of({"a", "b", "c"}) + "[1]\n", "样本文件异常，行号：4，错误消息：json转换失败  内容:[1]"},
        {"", "有效样本数量为0"},
        {lines_of({"a b", ""}), "有效样本数量为0"},
    };
    cases[0].message = "样本文件中存在重复sample_id：b，请确保所有sample_id唯一。";
    for (const auto& c : cases) {
        TestDir d;
        TextStage stage_cx(d, 2);
        auto& cx = stage_cx.ctx;
        std::string f = d.write("s.jsonl", c.content);
        EXPECT_EQ(test::user_error([&] { parallel_check_sample_file(f, c.op, cx); }), c.message) << c.content;
    }
    // Removal tolerates the same id in two chunks.
    TestDir d;
    TextStage stage_cx(d, 2);
    auto& cx = stage_cx.ctx;
    EXPECT_EQ(test::user_error([&] {
                  parallel_check_sample_file(d.write("s.jsonl", lines_of({"a", "b", "c", "b"})), OperateType::RM, cx);
              }),
              "");
}

TEST(PipelineStages, FailedChunkKeepsItsWholeLinesOnly) {
    TestDir dir;
    TextStage stage_ctx(dir, 1);
    auto& ctx = stage_ctx.ctx;
    std::string file = dir.write("s.jsonl", lines_of({"a", "b"}) + "{oops\n" + lines_of({"c"}));
    EXPECT_EQ(test::user_error([&] { parallel_check_sample_file(file, OperateType::ADD, ctx); }),
              "样本文件异常，行号：3，错误消息：json转换失败  内容:{oops");
    std::string kept = read_text(
        workspace::batch_file_path(ctx.staging_dir, SiteConfig::RAW_DATA_ANNOTATION_SCHEMA_CHECKED_FILE, ctx.alias, 0));
    EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 2);
    EXPECT_EQ(kept.back(), '\n');
}

TEST(PipelineStages, ConversionRenamesChangedFilesAndStagesSharedFilesOnce) {
    TestDir dir;
    std::string x = dir.write("a/x.wav", "x"), y = dir.write("y.wav", "y"), f = dir.write("f.ark", "f");
    std::vector<Json> samples = {
        Json::parse(
            R"({"sample_id": "s1", "attribute": {"file_type": "audio", "target_path": "/t/u/", "local_file_path": ")" +
            x + R"("}, "annotation": [{"sample_id": "s1", "seg_id": ""}, {"sample_id": "s1", "seg_id": "000000000"}],
                    "feature": [{"feat": "fbank", "local_file_path": ")" +
            f + R"(", "ark_offset": 3}]})"),
        Json::parse(
            R"({"sample_id": "s2", "attribute": {"file_type": "audio", "target_path": "t/u", "local_file_path": ")" +
            x + R"("}, "annotation": [{"sample_id": "s2", "seg_id": ""}], "feature": []})"),
        Json::parse(R"({"sample_id": "s3", "attribute": {"file_type": "audio", "local_file_path": ")" + y +
                    R"("}, "annotation": [], "feature": []})"),
        Json::parse(R"({"sample_id": "s4", "annotation": [{"sample_id": "s4", "seg_id": ""}], "feature": []})"),
    };
    EXPECT_EQ(raw_data_names(samples),
              (std::vector<std::string>{"sample/t/u/x.wav", "feat/fbank/f.ark", "sample/y.wav"}));
    // The version holds x.wav with other content and y.wav unchanged.
    ExistRawMap exist = {{"sample/t/u/x.wav", "0123"}, {"sample/y.wav", file_md5(y)}};
    int hashed = 0;
    auto digest = [&](const std::string& p) {
        ++hashed;
        return file_md5(p);
    };
    auto rec = convert_samples(samples, exist, digest, true);
    // x.wav is held with another digest, so the new content is staged under a separate name that
    // starts with its own MD5.
    std::string renamed = "sample/t/u/" + file_md5(x) + "_x.wav";
    ASSERT_EQ(rec.raw_data.size(), 3u);
    EXPECT_EQ(
        util::dump_json(rec.raw_data[0]),
        R"({"event": "raw_data_add", "params": {"target_path": "sample/t/u", "force": false, "file_type": "audio", "paths": {")" +
            x + R"(": ")" + file_md5(x) + R"(_x.wav"}}})");
    EXPECT_EQ(
        util::dump_json(rec.raw_data[1]),
        R"({"event": "raw_data_add", "params": {"target_path": "feat/fbank/", "force": false, "file_type": "feature", "paths": {")" +
            f + R"(": "f.ark"}}})");
    // y.wav is held with the same digest, so it keeps its name, yet it still gets a record.
    EXPECT_EQ(rec.raw_data[2]["params"]["paths"][y], "y.wav");
    ASSERT_EQ(rec.raw_ann.size(), 5u);
    EXPECT_EQ(util::dump_json(rec.raw_ann[0]),
              R"({"event": "raw_ann_update", "params": {"name": ")" + renamed +
                  R"(", "sample_id": "s1", "seg_id": "", "annotation_type": "COMMON", "update_raw_data_ann": false, )"
                  R"("sample_operation": true, "annotations": {"sample_id": "s1", "seg_id": ""}}})");
    // The entry with seg_id 000000000 becomes SAMPLE, while the one with an empty seg_id is
    // COMMON.
    EXPECT_EQ(rec.raw_ann[1]["params"]["annotation_type"], "SAMPLE");
    EXPECT_EQ(
        util::dump_json(rec.raw_ann[2]["params"]),
        R"({"name": "feat/fbank/f.ark", "sample_id": "s1", "seg_id": "fbank", "annotation_type": "FEAT", )"
        R"("update_raw_data_ann": false, "sample_operation": true, "annotations": {"feat": "fbank", "ark_offset": 3}})");
    EXPECT_EQ(rec.raw_ann[3]["params"]["name"], renamed);
    // s3 has no annotations and so no record here; s4 has no attribute, and its annotation gets an
    // empty name.
    EXPECT_EQ(rec.raw_ann[4]["params"]["name"], "");
    EXPECT_EQ(hashed, 3);  // only names the version holds are hashed
}

// A file that lines of several chunks name is hashed once in the run, whichever worker meets it.
TEST(PipelineStages, AFileNamedInManyChunksIsHashedOncePerRun) {
    TestDir dir;
    std::string x = dir.write("x.wav", "x");
    TextStage stage(dir, 2);
    stage.ctx.last_version = "v1";
    // The check stage, which would set the alias, does not run here, so it is set to match the
    // file names written below.
    stage.ctx.alias = "al";
    // The version holds the name with other content, so every line's file needs its digest.
    stage.ctx.platform.check_raw_data_exists = [](const std::string&, const std::string&,
                                                  const std::vector<std::string>& names) {
        Json found = Json::object();
        for (const auto& n : names) found[n] = "0123";
        return found;
    };
    std::atomic<int> hashed{0};
    stage.ctx.digests = std::make_shared<util::FileDigestCache>([&](const std::string& p) {
        ++hashed;
        return file_md5(p);
    });
    // Four chunks of three lines, at offsets 0, 3, 6 and 9, so twelve lines name the one x.wav.
    for (int chunk = 0; chunk < 4; ++chunk) {
        std::string text;
        for (int i = 0; i < 3; ++i) {
            std::string id = "s" + std::to_string(chunk * 3 + i);
            text += R"({"sample_id": ")" + id + R"(", "attribute": {"file_type": "audio", "local_file_path": ")" + x +
                    R"("}, "annotation": [{"sample_id": ")" + id +
                    R"(", "seg_id": ""}], "feature": []})"
                    "\n";
        }
        // The stream is a temporary: it closes at the end of this statement, so the text is in the
        // file before the stage reads it.
        std::ofstream(workspace::batch_file_path(
            stage.ctx.staging_dir, SiteConfig::RAW_DATA_ANNOTATION_SAMPLE_ID_CHECKED_FILE, "al", chunk * 3))
            << text;
    }
    parallel_parsing_file_and_ann(stage.ctx, false);
    EXPECT_EQ(hashed.load(), 1);
    EXPECT_NE(read_text(workspace::batch_file_path(stage.ctx.staging_dir, SiteConfig::RAW_DATA_ANNOTATION_CHANGE_FILE,
                                                   "al", 9))
                  .find(file_md5(x) + "_x.wav"),
              std::string::npos);
}

// A record belongs to partition text_md5_number(path) % 3, whatever its position in the list. Four
// records over three partitions may leave one empty, and its file must still be there.
TEST(PipelineStages, RawDataPartitionsFollowThePathHashAndAllExist) {
    TestDir dir;
    std::filesystem::create_directories(dir / "stage");
    std::vector<Json> records;
    for (const char* p : {"/a.wav", "/b.wav", "/c.wav", "/d.wav"})
        records.push_back(raw_data_record("audio", p, "sample", "x"));
    workspace::StagingJournal journal(dir / "stage");
    write_raw_data_cache(journal, records, "al", 3);
    std::string all;
    for (int i = 0; i < 3; ++i) {
        std::string content = read_text(dir / ("stage/raw-data.jsonl-al|0000000" + std::to_string(i)));
        for (const char* p : {"/a.wav", "/b.wav", "/c.wav", "/d.wav"}) {
            bool here = content.find(std::string("\"") + p + "\"") != std::string::npos;
            EXPECT_EQ(here, text_md5_number(p) % 3 == i) << p << " in " << i;
        }
        all += content;
    }
    // With the checks above, four line ends in all show that no record was lost or written twice.
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 4);
}

// A line cut off by a kill has no line end: it is never read as a record.
TEST(PipelineStages, AStagedFileWhoseLastLineIsCutIsRefused) {
    TestDir dir;
    EXPECT_EQ(read_json_lines(dir.write("whole", "{\"sample_id\": \"a\"}\n\n{\"sample_id\": \"b\"}\n")).size(), 2u);
    // The second record is complete JSON and lacks just its line end, so the refusal rests on the
    // missing line end and not on a parse failure.
    std::string cut = dir.write("cut", "{\"sample_id\": \"a\"}\n{\"sample_id\": \"b\"}");
    EXPECT_EQ(test::user_error([&] { read_json_lines(cut); }),
              "暂存文件不完整(最后一行被截断)：" + cut + "，请执行 ds clear 清空暂存区后重新暂存变更");
}

}  // namespace
}  // namespace ds::staging
