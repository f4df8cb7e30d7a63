#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "sync/file_pull_paths.h"
#include "sync/file_pull_receiver.h"

namespace ds::sync {
namespace {

namespace fs = std::filesystem;

TEST(FilePullPaths, LocalPathFromTheDatasetNameOnAndNeverOutsideIt) {
    struct Case {
        const char* server;
        std::optional<std::string> local;
    } cases[] = {
        {"/storage/demo/raws/a.wav", "/w/demo/raws/a.wav"},
        {"/storage/demo/extras/v1.0.0/e.txt", "/w/demo/extras/v1.0.0/e.txt"},
        {"demo/sample_files/v1/sample.jsonl", "/w/demo/sample_files/v1/sample.jsonl"},
        {"/storage/other/raws/a.wav", std::nullopt},               // no dataset name
        {"/storage/demo/../../etc/passwd", std::nullopt},          // climbs out
        {"/storage/demo_v2/demo/raws/a.wav", std::nullopt},        // first match is not a whole part
        {"/storage/demo/raws/../raws/a.wav", "/w/demo/raws/a.wav"},  // stays inside
    };
    for (const auto& c : cases) EXPECT_EQ(get_download_file_name(c.server, "demo", "/w"), c.local) << c.server;
}

TEST(FilePullPaths, StartFrameKeepsColonsInThePath) {
    auto a = parse_start_file("START_FILE:a:b.wav:12");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->name, "a:b.wav");
    EXPECT_EQ(a->size, 12);
    auto empty = parse_start_file("START_FILE:/d/demo/raws/e.wav:0");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size, 0);
    for (const char* bad : {"START_FILE:a.wav:12x", "START_FILE:a.wav", "START_FILE:a.wav:", "START_FILE:12",
                            "START_FILE:a.wav:-3"})
        EXPECT_FALSE(parse_start_file(bad)) << bad;
}

class FilePullReceiver : public ::testing::Test {
protected:
    fs::path cwd = fs::temp_directory_path() / ("ds_pull_" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(cwd); }
    void TearDown() override { fs::remove_all(cwd); }

    std::string read(const std::string& rel) {
        std::ifstream in(cwd / rel, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    void write(const std::string& rel, const std::string& text) {
        fs::create_directories((cwd / rel).parent_path());
        std::ofstream(cwd / rel, std::ios::binary) << text;
    }
    // Feeds frames ("#..." is a binary frame of the rest); returns the index of the frame that
    // ended the batch, or -1, and the console output.
    std::pair<int, std::string> feed(const std::vector<std::string>& frames) {
        PullBatchReceiver receiver("demo", cwd.string());
        ::testing::internal::CaptureStdout();
        int ended = -1;
        for (size_t i = 0; i < frames.size() && ended < 0; ++i) {
            bool binary = !frames[i].empty() && frames[i][0] == '#';
            if (receiver.on_frame(binary ? frames[i].substr(1) : frames[i], binary)) ended = static_cast<int>(i);
        }
        return {ended, ::testing::internal::GetCapturedStdout()};
    }
};

TEST_F(FilePullReceiver, WritesNewFilesAppendsPartialOnesAndLeavesCompleteOnes) {
    write("demo/raws/part.wav", std::string(300, 'p'));
    write("demo/raws/big.wav", "already longer");
    auto [ended, out] = feed({"ACK_BATCH_DOWNLOAD:4",
                              "START_FILE:/s/demo/raws/new.wav:5", "#12", "#345", "END_FILE",
                              "START_FILE:/s/demo/raws/part.wav:303", "#abc", "END_FILE",
                              "START_FILE:/s/demo/raws/big.wav:3", "END_FILE",  // nothing written
                              "START_FILE:/s/demo/raws/empty.wav:0", "END_FILE",
                              "#stray", "BATCH_COMPLETE", "START_FILE:/s/demo/raws/late.wav:1"});
    EXPECT_EQ(ended, 13);
    EXPECT_EQ(read("demo/raws/new.wav"), "12345");
    EXPECT_EQ(read("demo/raws/part.wav"), std::string(300, 'p') + "abc");
    EXPECT_EQ(read("demo/raws/big.wav"), "already longer");
    EXPECT_TRUE(fs::exists(cwd / "demo/raws/empty.wav"));
    EXPECT_EQ(fs::file_size(cwd / "demo/raws/empty.wav"), 0u);
    EXPECT_FALSE(fs::exists(cwd / "demo/raws/late.wav"));
    EXPECT_NE(out.find("进度:[(300)/303=99%]"), std::string::npos) << "progress starts at the present bytes";
    EXPECT_NE(out.find("进度:[(0)/0=100%]"), std::string::npos);
    EXPECT_NE(out.find("\nFile '/s/demo/raws/new.wav' downloaded successfully."), std::string::npos);
    EXPECT_NE(out.find("文件: " + (cwd / "demo/raws/part.wav").string() + "存在， size:300"), std::string::npos);
    EXPECT_EQ(out.find("Unexpected"), std::string::npos) << out;
}

TEST_F(FilePullReceiver, NothingIsWrittenThroughALinkOutOfTheDataset) {
    fs::path shared = cwd / "shared-raws";
    fs::create_directories(shared);
    fs::create_directories(cwd / "demo");
    fs::create_directory_symlink(shared, cwd / "demo/raws");
    auto [ended, out] = feed({"START_FILE:/s/demo/raws/a.wav:2", "#ab", "END_FILE", "START_FILE:/s/demo/b.wav:1", "#b",
                              "END_FILE", "BATCH_COMPLETE"});
    EXPECT_EQ(ended, 6);
    EXPECT_FALSE(fs::exists(shared / "a.wav"));
    EXPECT_NE(out.find("不下载：/s/demo/raws/a.wav"), std::string::npos) << out;
    EXPECT_EQ(read("demo/b.wav"), "b") << "the batch goes on";
}

TEST_F(FilePullReceiver, ProtocolTroubleEndsTheBatchOrTheFile) {
    auto [bad_size, out1] = feed({"START_FILE:/s/demo/a.wav:x1", "BATCH_COMPLETE"});
    EXPECT_EQ(bad_size, 0);
    EXPECT_NE(out1.find("data format error, data: START_FILE:/s/demo/a.wav:x1"), std::string::npos);

    auto [other, out2] = feed({"HELLO"});
    EXPECT_EQ(other, 0);
    EXPECT_NE(out2.find("file_pull Unexpected message: HELLO"), std::string::npos);

    // Inside a file an unexpected text stops that file only; the frame is dropped.
    auto [mid, out3] = feed({"START_FILE:/s/demo/b.wav:4", "#ab", "OOPS", "#cd", "START_FILE:/s/demo/c.wav:1", "#c",
                             "END_FILE", "BATCH_COMPLETE"});
    EXPECT_EQ(mid, 7);
    EXPECT_NE(out3.find("Unexpected message: OOPS"), std::string::npos);
    EXPECT_EQ(read("demo/b.wav"), "ab");
    EXPECT_EQ(read("demo/c.wav"), "c");
}

}  // namespace
}  // namespace ds::sync
