/*
 * Checks stage_logic_paths from input paths to the JSON records it appends to the batch files. The
 * walk supplies entries, production datasets have their scp or jsonl lists replaced by rewritten
 * copies, and a hash of the local path picks the batch file of a record. The tests read those
 * files back from a TestDir whose "stage" directory must exist before the journal is created.
 * Small helpers for the storage root and the batch count are tested first.
 */
#include "staging/logic_staging.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/ds_error.h"
#include "staging/raw_data_md5.h"
#include "unit/staging/logic_test_dir.h"

namespace ds::staging {
namespace {

using testing::read_text;
using testing::TestDir;

// The suffix is a batch number padded to eight digits; the fixed seven zeros make this right for i
// from 0 to 9.
std::string batch_file(const TestDir& dir, int i) {
    return dir / ("stage/raw-data.jsonl-logic|0000000" + std::to_string(i));
}

TEST(LogicStaging, StorageRootAndBatchCount) {
    // The /public/share/shrzone001 prefix is cut off, whereas /mnt in the next case stays. Both
    // get "/raws" appended.
    EXPECT_EQ(logic_storage_root("/public/share/shrzone001/ds/abc"), "/ds/abc/raws");
    EXPECT_EQ(logic_storage_root("/mnt/ds/abc"), "/mnt/ds/abc/raws");
    EXPECT_EQ(upload_batch_count(std::nullopt), 1);
    EXPECT_EQ(upload_batch_count(""), 1);
    EXPECT_EQ(upload_batch_count("4"), 4);
    // An unset or empty value means one batch, but anything else must be a plain positive integer;
    // even the leading blank in " 3" is refused.
    for (const char* bad : {"x", "-1", "0", "2.5", " 3"}) {
        EXPECT_THROW(upload_batch_count(std::string(bad)), DsError) << bad;
    }
}

TEST(LogicStaging, RecordsGoToTheBatchOfTheirPathHashAndEveryBatchFileExists) {
    TestDir dir;
    std::filesystem::create_directories(dir / "stage");
    std::string a = dir.write("d/a.wav", ""), b = dir.write("d/s/b.wav", ""), c = dir.write("d/c.wav", "");
    workspace::StagingJournal journal(dir / "stage");
    LogicStagingContext ctx{&journal, "/root/raws", "dev", 4};
    stage_logic_paths(ctx, {dir / "d"}, "/train/", "scp");
    std::string expected[4];
    auto line = [](const std::string& target, const std::string& path, const std::string& base) {
        // The directory part of the entry name goes into target_path and the base name into paths:
        // train/d/s/b.wav gives "train/d/s" and "b.wav". The comparison is on text, so key order
        // and spacing matter.
        return "{\"event\": \"raw_data_add\", \"params\": {\"target_path\": \"" + target +
               "\", \"force\": true, \"file_type\": \"origin\", \"paths\": {\"" + path + "\": \"" + base + "\"}}}\n";
    };
    std::map<std::string, std::string> lines{
        {a, line("train/d", a, "a.wav")}, {b, line("train/d/s", b, "b.wav")}, {c, line("train/d", c, "c.wav")}};
    // Within a batch the records keep the order of the walk, so compare line sets per batch.
    for (const auto& [path, text] : lines) {
        std::string content = read_text(batch_file(dir, text_md5_number(path) % 4));
        EXPECT_NE(content.find(text), std::string::npos) << path;
    }
    size_t total = 0;
    // Three records cannot fill four batches, so at least one file here is empty and must have
    // been created all the same.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(std::filesystem::exists(batch_file(dir, i))) << i;
        std::string content = read_text(batch_file(dir, i));
        total += static_cast<size_t>(std::count(content.begin(), content.end(), '\n'));
    }
    // The searches above would also pass if a record were written twice; the total rules that out.
    EXPECT_EQ(total, 3u);
    // A second run appends.
    stage_logic_paths(ctx, {a}, "", "scp");
    // A file named outright with no target has no directory part, so target_path is empty and this
    // record differs from the one of the first run.
    EXPECT_NE(read_text(batch_file(dir, text_md5_number(a) % 4)).find(line("", a, "a.wav")), std::string::npos);
}

TEST(LogicStaging, ProductionListsAreStagedAsRewrittenCopies) {
    TestDir dir;
    std::filesystem::create_directories(dir / "stage");
    std::string ark = dir.write("home/u/f.ark", "x");
    std::string scp = dir.write("in/l/a.scp", "u1 /m/data/1.wav\n");
    std::string jl = dir.write("in/l/f.jsonl", "{\"feat\": \"" + ark + ":5\"}\n");
    workspace::StagingJournal journal(dir / "stage");
    LogicStagingContext prod{&journal, "/root/raws", "prod", 1};
    stage_logic_paths(prod, {dir / "in/l/*"}, "", "scp");
    std::string staged = read_text(batch_file(dir, 0));
    EXPECT_NE(staged.find("\"" + dir / "stage/scp/a.scp\": \"a.scp\""), std::string::npos) << staged;
    EXPECT_NE(staged.find("\"" + jl + "\": \"f.jsonl\""), std::string::npos);  // not a list in scp mode
    EXPECT_EQ(read_text(dir / "stage/scp/a.scp"), "u1 /root/raws/data/1.wav\n");

    // Records are appended, so the old file has to go or the scp records could satisfy the jsonl
    // checks below.
    std::filesystem::remove(batch_file(dir, 0));
    stage_logic_paths(prod, {dir / "in/l/*"}, "t", "jsonl");
    staged = read_text(batch_file(dir, 0));
    EXPECT_NE(staged.find("\"" + scp + "\": \"a.scp\""), std::string::npos);
    // In jsonl mode the archive named in the list is staged as well. Its storage name data/u/f.ark
    // goes below the target "t", which gives the directory "t/data/u".
    EXPECT_NE(staged.find("\"target_path\": \"t/data/u\", \"force\": true, \"file_type\": \"origin\", \"paths\": {\"" +
                          ark + "\": \"f.ark\"}"),
              std::string::npos)
        << staged;
    EXPECT_NE(staged.find("\"" + dir / "stage/jsonl/f.jsonl\": \"f.jsonl\""), std::string::npos);

    // Development datasets stage lists unchanged.
    std::filesystem::remove(batch_file(dir, 0));
    stage_logic_paths({&journal, "/root/raws", "dev", 1}, {scp}, "", "scp");
    EXPECT_NE(read_text(batch_file(dir, 0)).find("\"" + scp + "\""), std::string::npos);
}

TEST(LogicStaging, MissingPathOrBadListStopsBeforeAnyRecord) {
    TestDir dir;
    std::filesystem::create_directories(dir / "stage");
    workspace::StagingJournal journal(dir / "stage");
    LogicStagingContext prod{&journal, "/root/raws", "prod", 2};
    dir.write("d/x.wav", "");
    try {
        stage_logic_paths(prod, {dir / "d/*.wav"}, "", "scp");
        ADD_FAILURE();
    } catch (const DsError& e) {
        EXPECT_EQ(std::string(e.what()), "文件/文件夹不存在，请校验路径是否正确：" + dir / "d/*.wav");
    }
    dir.write("d/bad.scp", "u1 /m/1.wav\n");
    EXPECT_THROW(stage_logic_paths(prod, {dir / "d"}, "", "scp"), DsError);
    // A completed run creates its batch files even when they are empty, so a missing file 0 shows
    // that the bad list stopped the run before writing, although x.wav was fine.
    EXPECT_FALSE(std::filesystem::exists(batch_file(dir, 0)));
}

}  // namespace
}  // namespace ds::staging
