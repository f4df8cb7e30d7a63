// clone by download against ds-platform: the version's files land in the workspace, and a
// repeated clone asks only for what is missing or of another size.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "e2e/pull_log.h"
#include "e2e/workspace_seed.h"
#include "support/text_files.h"

namespace ds::test {
namespace {

class FilePullE2E : public ::testing::Test {
protected:
    // Must stay declared before ws, whose initializer calls platform.work_dir(); members are
    // initialized in declaration order.
    PlatformFixture platform{workspace_seed()};
    fs::path ws = platform.work_dir() / "norvane_phy_wsa";
};

TEST_F(FilePullE2E, DownloadsTheLastFormalVersionAndResumesOnlyWhatIsMissing) {
    RunResult r = platform.run_ds({"clone", "-hd", "norvane_phy_wsa"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(read_text(ws / "raws/sub/a.wav"), "AAAA");
    EXPECT_EQ(read_text(ws / "raws/b.wav"), "BB");
    EXPECT_EQ(read_text(ws / "extras/v1.2.0/e.txt"), "extra");
    EXPECT_EQ(read_text(ws / "sample_files/v1.2.0/sample.jsonl"), "{\"sample_id\": \"s1\"}\n");
    EXPECT_TRUE(fs::exists(ws / ".ds_cache/ds_info"));
    EXPECT_TRUE(fs::is_directory(ws / ".ds_cache/changes/v1.2.0"));
    EXPECT_FALSE(fs::exists(ws / ".ds_cache/version")) << "no version file on this road";
    // A hard download makes a real directory here, where a linking clone would leave a symlink
    // into the storage.
    EXPECT_FALSE(fs::is_symlink(ws / "raws"));
    auto first = pull_connections(platform);
    // pull_connections reports every connection since the platform started, so the counts below
    // grow to two and three, and the newest is the last element.
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(first[0].requests.size(), 1u);
    // One task for each of the four files read above, all sent in a single request. Size 0 says
    // that nothing is held locally yet.
    EXPECT_EQ(first[0].requests[0].size(), 4u);
    for (const auto& task : first[0].requests[0]) EXPECT_EQ(task["size"], 0) << task;

    // A partial file resumes, a longer one is asked for with its size and left alone.
    write_text(ws / "raws/sub/a.wav", "AA");
    // Three bytes longer than the platform's copy, so its size differs but there is nothing left
    // to append.
    write_text(ws / "raws/b.wav", "BBBBB");
    r = platform.run_ds({"clone", "-hd", "norvane_phy_wsa"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(read_text(ws / "raws/sub/a.wav"), "AAAA");
    EXPECT_EQ(read_text(ws / "raws/b.wav"), "BBBBB");
    auto second = pull_connections(platform);
    ASSERT_EQ(second.size(), 2u);
    ASSERT_EQ(second[1].requests.size(), 1u);
    std::map<std::string, long long> asked;
    for (const auto& task : second[1].requests[0]) {
        std::string name = task["name"];
        // Cuts off whatever stands before the dataset name, so the comparison does not depend on
        // the storage root. A name without the dataset would make substr throw.
        asked[name.substr(name.find("norvane_phy_wsa/"))] = task["size"];
    }
    // The extras and sample files already have the right size and are not asked for.
    EXPECT_EQ(asked, (std::map<std::string, long long>{{"norvane_phy_wsa/raws/b.wav", 5},
                                                       {"norvane_phy_wsa/raws/sub/a.wav", 2}}));
    // a.wav has 2 of its 4 bytes, so 2 are sent; b.wav has 5 of 2, so none are.
    EXPECT_EQ(second[1].bytes_sent, 2) << "only the missing bytes travel";

    // Everything complete: the connection opens and closes, nothing is asked for.
    write_text(ws / "raws/b.wav", "BB");
    // a.wav was completed by the second run and b.wav is back to two bytes, so all four sizes
    // match.
    ASSERT_EQ(platform.run_ds({"clone", "-hd", "norvane_phy_wsa"}).status, 0);
    auto third = pull_connections(platform);
    ASSERT_EQ(third.size(), 3u);
    EXPECT_TRUE(third[2].requests.empty());
}

TEST(FilePullVersions, ExplicitVersionAndSamplePathsPointedAtTheDownload) {
    util::Json seed = workspace_seed();
    util::Json ds = workspace_dataset("norvane_phy_wsv", "9100008", "PUBLIC", {"v1.0.0", "v1.1.0"});
    // The sample file has three lines: a path with the dataset name, a line of blanks, and a path
    // elsewhere beside a non-ASCII value. The last two must come through byte for byte.
    ds["files"] = {
        {"raws/a.wav", {{"text", "A"}}},
        {"extras/v1.0.0/old.txt", {{"text", "old"}}},
        {"extras/v1.1.0/new.txt", {{"text", "new"}}},
        {"sample_files/v1.0.0/sample.jsonl",
         {{"text",
           "{\"sample_id\": \"s1\", \"attribute\": {\"path\": \"/old/root/norvane_phy_wsv/raws/a.wav\"}}\n"
           "   \n{\"sample_id\": \"s2\", \"attribute\": {\"path\": \"/elsewhere/b.wav\", \"x\": \"é\"}}\n"}}}};
    seed["datasets"].push_back(ds);
    PlatformFixture platform(seed);
    // Names the older of the two versions, so taking the latest by default would fail the checks
    // on extras.
    RunResult r = platform.run_ds({"clone", "-hd", "-v", "v1.0.0", "--change-file-path", "norvane_phy_wsv"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    fs::path ws = platform.work_dir() / "norvane_phy_wsv";
    EXPECT_EQ(read_text(ws / "extras/v1.0.0/old.txt"), "old");
    EXPECT_FALSE(fs::exists(ws / "extras/v1.1.0"));
    // Paths holding the dataset name now point into the download; the others stay.
    EXPECT_EQ(read_text(ws / "sample_files/v1.0.0/sample.jsonl"),
              "{\"sample_id\": \"s1\", \"attribute\": {\"path\": \"" + (ws / "raws/a.wav").string() +
                  "\"}}\n"
                  "   \n{\"sample_id\": \"s2\", \"attribute\": {\"path\": \"/elsewhere/b.wav\", \"x\": \"é\"}}\n");
}

TEST(FilePullUnmounted, CloneDownloadsWhenTheStorageIsNotMountedButCreateStillLinks) {
    util::Json seed = workspace_seed();
    // A root that does not exist on this machine is what the client takes as not mounted.
    seed["settings"]["reportedStorageRoot"] = "/nonexistent-ds-storage/cluster";
    PlatformFixture platform(seed);
    // No -hd here, so the switch to downloading is the client's own choice.
    RunResult r = platform.run_ds({"clone", "norvane_phy_wsa"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("服务器路径 /nonexistent-ds-storage/cluster 未挂载，切换到硬下载模式"), std::string::npos)
        << r.out;
    fs::path ws = platform.work_dir() / "norvane_phy_wsa";
    EXPECT_FALSE(fs::is_symlink(ws / "raws"));
    EXPECT_EQ(read_text(ws / "raws/sub/a.wav"), "AAAA");

    fs::path ds_file = platform.root() / "ds.json";
    write_text(ds_file, R"({"type": ["audio"]})"
                        "\n");
    r = platform.run_ds({"create", "-n", "unm", "-t", "phy", "-df", ds_file.string()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // read_symlink returns the link's text without following it, so it works on this dangling
    // link; fs::exists would report false.
    EXPECT_EQ(fs::read_symlink(platform.work_dir() / "norvane_phy_unm/raws"),
              fs::path("/nonexistent-ds-storage/cluster/norvane_phy_unm/raws"));
}

TEST(FilePullPages, AThousandFilesComeAsTwoPagesTheSecondEmpty) {
    util::Json seed = workspace_seed();
    util::Json files = util::Json::object();
    // 999 raw files and the one sample file below make exactly 1000.
    for (int i = 0; i < 999; ++i) files["raws/f" + std::to_string(i) + ".wav"] = {{"text", std::to_string(i)}};
    files["sample_files/v1.0.0/sample.jsonl"] = {{"text", "{}\n"}};
    util::Json ds = workspace_dataset("norvane_phy_wsk", "9100009", "PUBLIC", {"v1.0.0"});
    ds["files"] = files;
    seed["datasets"].push_back(ds);
    PlatformFixture platform(seed);
    RunResult r = platform.run_ds({"clone", "-hd", "norvane_phy_wsk"}, {{"DS_IS_DEBUG", "DEBUG"}});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // A full first page cannot show whether more files follow, so a second one is requested, and
    // its emptiness ends the listing.
    EXPECT_EQ(platform.requests_to("cloneFilePath").size(), 2u);
    EXPECT_EQ(platform.requests_to("page=2").size(), 1u);
    // Appears in the same run that downloads f998.wav, so it speaks of the empty page and not of
    // the whole clone.
    EXPECT_NE(r.out.find("无需下载文件"), std::string::npos);
    EXPECT_EQ(read_text(platform.work_dir() / "norvane_phy_wsk/raws/f998.wav"), "998");
}

}  // namespace
}  // namespace ds::test
