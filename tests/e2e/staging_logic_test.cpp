// add -p on a logic dataset of the production environment, end to end: list files
// rewritten into the storage root, link sources, feature lists, batch files.
#include <gtest/gtest.h>

#include "e2e/staging_e2e_support.h"

namespace ds::test::staging_e2e {
namespace {

// Runs ds add -p against a seeded platform and checks what it leaves in the workspace. Each test
// writes its inputs under in, runs the command through ds(), then reads the staging directory:
// rewritten list copies under scp or jsonl, and raw_data_add records in numbered batch files. The
// records point at the staged copy for a list and at the original path for other files. No push is
// run, so the checks end at the staged state.
class StagingLogic : public ::testing::Test {
protected:
    // Declaration order matters: members initialise from top to bottom, and ws, staging and in are
    // built from the ones above them.
    PlatformFixture platform;
    fs::path ws = make_workspace(platform, "norvane_logic_demo", "logic");
    fs::path staging = ws / ".ds_cache/changes/NON_VERSION";
    fs::path in = platform.root() / "in";

    RunResult ds(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
        return platform.run_ds(args, env, ws);
    }
    // Joins batches 0 to count - 1 in index order, so callers can search the records without
    // knowing which batch holds them. A missing batch is reported without ending the test; batches
    // beyond count are not noticed.
    std::string batch_text(int count) {
        std::string all;
        for (int i = 0; i < count; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "raw-data.jsonl-logic|%08d", i);
            EXPECT_TRUE(fs::exists(staging / name)) << name;
            all += read_text(staging / name);
        }
        return all;
    }
};

TEST_F(StagingLogic, ListsAreRewrittenIntoTheStorageRootAndSpreadOverBatches) {
    // The first path has a data directory and gets a new prefix; the second has none, yet is
    // expected to stay unchanged.
    write_text(in / "lists/a.scp", "utt1 /mnt/a/data/x/1.wav\nutt2 /hpc_stor08/y/2.wav\n");
    write_text(in / "lists/sub/b.wav", "wav");
    // A list reached through a linked directory below "data" names files of the link's target.
    write_text(in / "real/l.scp", "u1 " + (in / "real/sub/1.wav").string() + "\n");
    fs::create_directories(in / "data");
    fs::create_directory_symlink(in / "real", in / "data/lnk");

    auto r = ds({"add", "-p", (in / "lists/*").string(), (in / "data").string(), "-td", "train"},
                {{"DS_BATCH_UPLOAD", "4"}});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("获取文件结束,共3个"), std::string::npos) << r.out;

    // The storage root is the dataset's storage path joined with "raws".
    std::string copy = read_text(staging / "scp/a.scp");
    size_t k = copy.find("/data/x/1.wav");
    ASSERT_NE(k, std::string::npos) << copy;
    // "utt1 " takes five characters, so the root runs from index 5 up to "/data/x/1.wav".
    std::string root = copy.substr(5, k - 5);
    EXPECT_EQ(root.substr(root.size() - 5), "/raws");
    EXPECT_EQ(copy, "utt1 " + root + "/data/x/1.wav\nutt2 /hpc_stor08/y/2.wav\n");
    EXPECT_EQ(read_text(staging / "scp/data/lnk/l.scp"), "u1 " + root + "/data/lnk/sub/1.wav\n");

    // Three records over four batches leave at least one batch empty, and its file must still
    // exist.
    std::string staged = batch_text(4);
    EXPECT_EQ(lines_of(staged).size(), 3u);
    // Targets are the -td value plus the directory below the given path: sub/b.wav goes to
    // train/sub, and the data argument keeps its own name, giving train/data/lnk.
    for (const auto& [target, local, base] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"train", (staging / "scp/a.scp").string(), "a.scp"},
             {"train/sub", (in / "lists/sub/b.wav").string(), "b.wav"},
             {"train/data/lnk", (staging / "scp/data/lnk/l.scp").string(), "l.scp"}}) {
        EXPECT_NE(staged.find(R"({"event": "raw_data_add", "params": {"target_path": ")" + target +
                              R"(", "force": true, "file_type": "origin", "paths": {")" + local + R"(": ")" + base +
                              "\"}}}\n"),
                  std::string::npos)
            << target << "\n"
            << staged;
    }
}

TEST_F(StagingLogic, BadListLineStopsBeforeAnyRecord) {
    write_text(in / "bad/ok.wav", "wav");
    write_text(in / "bad/z.scp", "\nutt1 /mnt/a/x/1.wav\n");
    auto r = ds({"add", "-p", (in / "bad").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("最后一列必须是文件绝对路径,且必须在data文件夹下,行号:2,内容:/mnt/a/x/1.wav"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(fs::exists(staging / "scp/bad/z.scp"));
    // The valid ok.wav in the same directory must not be recorded either.
    EXPECT_TRUE(staged_files(staging, "raw-data.jsonl-logic").empty());
}

TEST_F(StagingLogic, FeatureListsStageEachArchiveUnderItsOwnDirectory) {
    write_text(in / "home/u/exp/feats.ark", "f");
    write_text(in / "home/u/ali/ali.ark", "a");
    write_text(in / "f.jsonl", R"({"feat": ")" + (in / "home/u/exp/feats.ark").string() + R"(:5", "ali": ")" +
                                   (in / "home/u/ali/ali.ark").string() +
                                   R"(:9"})"
                                   "\n");
    auto r = ds({"add", "-p", (in / "f.jsonl").string(), "-pm", "jsonl"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::string staged = batch_text(1);
    // The part after home becomes the target below data, so home/u/exp gives data/u/exp. The :5
    // suffix is dropped here but kept in the rewritten list.
    EXPECT_NE(staged.find(R"("target_path": "data/u/exp", "force": true, "file_type": "origin", "paths": {")" +
                          (in / "home/u/exp/feats.ark").string() + R"(": "feats.ark"})"),
              std::string::npos)
        << staged;
    EXPECT_NE(staged.find(R"("target_path": "data/u/ali", )"), std::string::npos);
    EXPECT_NE(staged.find(R"("target_path": "", "force": true, "file_type": "origin", "paths": {")" +
                          (staging / "jsonl/f.jsonl").string() + R"(": "f.jsonl"})"),
              std::string::npos);
    std::string copy = read_text(staging / "jsonl/f.jsonl");
    EXPECT_NE(copy.find("/raws/data/u/exp/feats.ark:5\", \"ali\": \""), std::string::npos) << copy;
}

}  // namespace
}  // namespace ds::test::staging_e2e
