// The storage tree behind clone and release: publishing a version's directories, file counts
// and pages for a download, and the file-pull stream with resume offsets.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "support/http_client.h"
#include "support/platform_fixture.h"
#include "support/text_files.h"
#include "support/ws_test_client.h"

namespace ds::test {
namespace {

using util::Json;

// A dataset with a working version, two samples, an extra file, and 1,001 raw files.
Json storage_seed() {
    Json seed = PlatformFixture::default_seed();
    // The ten bytes of a.wav all differ, so a resumed pull shows by its bytes where it began:
    // offset 4 must give 456789.
    Json files = {{"raws/sample/a.wav", {{"text", "0123456789"}}},
                  {"extras/TEMP_VERSION/notes.txt", {{"text", "extra"}}}};
    // Names run from f1000.bin to f1999.bin. With a.wav that makes 1,001 files under raws, one
    // more than a listing page of 1,000 holds, so the listing has to page. Each gets only a size
    // here; the pull test expects the three bytes abc back.
    for (int i = 0; i < 1000; ++i) files["raws/bulk/f" + std::to_string(1000 + i) + ".bin"] = {{"size", 3}};
    // The samples are given as s2, then s1, and the release test expects s1 first, so a release
    // that kept the seed's order would fail. s2 has a name but no path, which the release has to
    // fill in.
    seed["datasets"].push_back(
        {{"dsId", "7000001"},
         {"dsName", "norvane_phy_store"},
         {"dsType", "phy"},
         {"domain", "speech"},
         {"versions", {{{"version", "v1.0.0"}}, {{"version", "TEMP_VERSION"}}}},
         {"samples",
          {{"TEMP_VERSION",
            {{{"sample_id", "s2"}, {"name", "sample/a.wav"}, {"attribute", {{"file_type", "audio"}}}},
             {{"sample_id", "s1"}, {"annotation", {{"text", "你好"}}}}}}}},
         {"files", files}});
    return seed;
}

class PlatformStorage : public ::testing::Test {
protected:
    PlatformFixture platform{storage_seed()};
    fs::path ds_root() { return platform.storage_root() / "norvane_phy_store"; }
    // Checks the HTTP status only and leaves the envelope's code to the caller, since a refusal
    // also arrives with status 200. A body that is not JSON gives a discarded value, as parse
    // exceptions are off.
    Json get(const std::string& path_and_query) {
        auto reply = http_call("GET", platform.management_url() + path_and_query, platform.auth_headers());
        EXPECT_EQ(reply.status, 200) << reply.body;
        return Json::parse(reply.body, nullptr, false);
    }
};

TEST_F(PlatformStorage, ReleasePublishesTheWorkingVersionsDirectories) {
    auto reply = http_call("POST", platform.management_url() + "/version/release", platform.auth_headers(),
                           Json{{"dsId", "7000001"}, {"version", "v1.0.1"}, {"comment", "c"}}.dump());
    ASSERT_EQ(Json::parse(reply.body)["code"], 0) << reply.body;
    EXPECT_EQ(read_text(ds_root() / "extras/v1.0.1/notes.txt"), "extra");
    EXPECT_FALSE(fs::exists(ds_root() / "extras/TEMP_VERSION"));
    std::istringstream lines(read_text(ds_root() / "sample_files/v1.0.1/sample.jsonl"));
    std::vector<Json> samples;
    for (std::string line; std::getline(lines, line);) samples.push_back(Json::parse(line));
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0]["sample_id"], "s1");
    EXPECT_EQ(samples[1]["attribute"]["path"], (ds_root() / "raws/sample/a.wav").string());
    // Searches the raw text, because parsing would turn escaped and plain characters into the same
    // string and hide which form was written.
    EXPECT_NE(read_text(ds_root() / "sample_files/v1.0.1/sample.jsonl").find("\\u4f60\\u597d"), std::string::npos)
        << "written in the client's line format";
}

TEST_F(PlatformStorage, CloneListingsCountAndPageTheVersionsFiles) {
    auto release = http_call("POST", platform.management_url() + "/version/release", platform.auth_headers(),
                             Json{{"dsId", "7000001"}, {"version", "v1.0.1"}, {"comment", ""}}.dump());
    ASSERT_EQ(release.status, 200);
    // raws (1,001 files) + extras/v1.0.1 (1) + sample_files/v1.0.1 (1)
    EXPECT_EQ(get("/dataset/cloneFileNum?dsId=7000001&version=v1.0.1")["data"], 1003);
    // v1.0.0 has no extras or sample_files directory of its own, so only the 1,001 shared raw
    // files count.
    EXPECT_EQ(get("/dataset/cloneFileNum?dsId=7000001&version=v1.0.0")["data"], 1001);
    Json first = get("/dataset/cloneFilePath?dsId=7000001&version=v1.0.1&page=1")["data"];
    Json second = get("/dataset/cloneFilePath?dsId=7000001&version=v1.0.1&page=2")["data"];
    // 1,003 files at 1,000 a page leave 3 for page two. A page past the end, like page three
    // below, is an empty listing and not an error, so a client can page until it gets nothing.
    EXPECT_EQ(first.size(), 1000u);
    EXPECT_EQ(second.size(), 3u);
    EXPECT_EQ(second[(ds_root() / "extras/v1.0.1/notes.txt").string()], 5);
    EXPECT_TRUE(get("/dataset/cloneFilePath?dsId=7000001&version=v1.0.1&page=3")["data"].empty());
    // The version arrives escaped twice on the wire; a name that would leave the tree is refused.
    EXPECT_EQ(get("/dataset/cloneFileNum?dsId=7000001&version=v1%252E0%252E1")["data"], 1003);
    EXPECT_NE(get("/dataset/cloneFileNum?dsId=7000001&version=..")["code"], 0);
}

TEST_F(PlatformStorage, FilePullStreamsFromTheClientsOffset) {
    WsTestClient ws(
        platform.host(), 18004,
        "/ds/datasync/version/file/pull?userName=" + PlatformFixture::login_name() + "&dsId=7000001&version=v1.0.0",
        platform.auth_headers());
    ASSERT_EQ(ws.status(), 101);
    const std::string a = (ds_root() / "raws/sample/a.wav").string();
    const std::string bulk = (ds_root() / "raws/bulk/f1000.bin").string();
    // The size in a task is the number of bytes the client already has. The two names in the
    // middle lie outside the dataset, one plainly and one through dot-dot parts behind a prefix
    // that looks right.
    Json tasks = {
        {{"name", a}, {"size", 4}},
        {{"name", "/etc/passwd"}, {"size", 0}},
        {{"name", (ds_root() / "raws/../../norvane_phy_public_demo/raws/sample/a.wav").string()}, {"size", 0}},
        {{"name", bulk}, {"size", 0}}};
    // A heartbeat gets no reply: the first frame expected below is the acknowledgement of the
    // batch.
    ws.send_text("HEARTBEAT");
    ws.send_text("BATCH_DOWNLOAD:" + tasks.dump());
    std::vector<std::string> seen;
    for (;;) {
        WsFrame f = ws.receive();
        if (f.kind == WsFrame::Ended || f.kind == WsFrame::Close) break;
        // The mark keeps binary frames apart from text frames with the same payload, so one list
        // can check kind, content and order together.
        seen.push_back(f.kind == WsFrame::Binary ? "bytes:" + f.payload : f.payload);
        if (f.payload == "BATCH_COMPLETE") break;
    }
    // The acknowledgement counts all four tasks, refused ones included, while a refused name gets
    // no frame of its own. START_FILE gives the full size, 10, even when the stream resumes at 4.
    std::vector<std::string> expected = {"ACK_BATCH_DOWNLOAD:4",
                                         "START_FILE:" + a + ":10",
                                         "bytes:456789",
                                         "END_FILE",
                                         "START_FILE:" + bulk + ":3",
                                         "bytes:abc",
                                         "END_FILE",
                                         "BATCH_COMPLETE"};
    EXPECT_EQ(seen, expected) << "files outside the dataset's own directory are not served";
}

// What a pull serves for names that reach the storage tree in odd ways: only regular files whose
// path, links resolved, stays inside the dataset's directory.
TEST_F(PlatformStorage, FilePullServesOnlyRegularFilesInsideTheDataset) {
    namespace fs = std::filesystem;
    const fs::path raws = ds_root() / "raws";
    const fs::path outside = platform.root() / "outside.txt";
    write_text(outside, "secret");
    fs::create_directories(raws / "odd");
    // A relative target is resolved from the link's own directory, so from raws/odd this reaches
    // raws/sample/a.wav.
    fs::create_symlink("../sample/a.wav", raws / "odd/relative_link.wav");
    fs::create_symlink(raws / "sample/a.wav", raws / "odd/absolute_link.wav");
    fs::create_symlink(outside, raws / "odd/out_link.wav");
    fs::create_directory_symlink(platform.root(), raws / "odd/out_dir");
    // Opening a FIFO to read normally blocks until a writer appears, and there is none here, so a
    // server that opened first and checked the type later could hang the batch.
    ASSERT_EQ(::mkfifo((raws / "odd/pipe.wav").c_str(), 0644), 0);
    // The alias leads to the dataset under a name that does not start with the dataset's own path,
    // so only a check on resolved paths accepts it.
    const fs::path alias = platform.root() / "alias";
    fs::create_directory_symlink(ds_root(), alias);

    struct Case {
        const char* what;
        std::string name;
        bool served;
    };
    const std::vector<Case> cases = {
        {"a plain file", (raws / "sample/a.wav").string(), true},
        {"a dot-dot that stays inside", (raws / "bulk/../sample/a.wav").string(), true},
        {"a relative link to a file inside", (raws / "odd/relative_link.wav").string(), true},
        {"an absolute link to a file inside", (raws / "odd/absolute_link.wav").string(), true},
        {"the dataset's directory through a linked alias", (alias / "raws/sample/a.wav").string(), true},
        {"a link to a file outside", (raws / "odd/out_link.wav").string(), false},
        {"a linked directory that leads outside", (raws / "odd/out_dir/outside.txt").string(), false},
        {"a dot-dot that leaves the dataset", (raws / "../../outside.txt").string(), false},
        {"a FIFO", (raws / "odd/pipe.wav").string(), false},
        {"a directory", (raws / "sample").string(), false},
        {"a missing file", (raws / "sample/none.wav").string(), false},
        {"a relative name", "raws/sample/a.wav", false},
    };
    WsTestClient ws(
        platform.host(), 18004,
        "/ds/datasync/version/file/pull?userName=" + PlatformFixture::login_name() + "&dsId=7000001&version=v1.0.0",
        platform.auth_headers());
    ASSERT_EQ(ws.status(), 101);
    Json tasks = Json::array();
    for (const auto& c : cases) tasks.push_back({{"name", c.name}, {"size", 0}});
    ws.send_text("BATCH_DOWNLOAD:" + tasks.dump());
    std::map<std::string, std::string> served;  // name -> bytes
    // Binary frames carry no file name, so bytes are credited to the file of the last START_FILE.
    std::string current;
    for (;;) {
        WsFrame f = ws.receive();
        ASSERT_TRUE(f.kind != WsFrame::Ended && f.kind != WsFrame::Close) << "the batch did not complete";
        if (f.payload == "BATCH_COMPLETE") break;
        // A name enters the map only when bytes arrive for it. In the text branch the prefix is 11
        // characters long and the last colon ends the name: START_FILE:/x/a.wav:10 gives
        // substr(11, 8), which is /x/a.wav, and a colon inside a name does no harm.
        if (f.kind == WsFrame::Binary) served[current] += f.payload;
        else if (f.payload.rfind("START_FILE:", 0) == 0) current = f.payload.substr(11, f.payload.rfind(':') - 11);
    }
    for (const auto& c : cases) {
        auto found = served.find(c.name);
        EXPECT_EQ(found != served.end(), c.served) << c.what;
        if (c.served && found != served.end()) {
            EXPECT_EQ(found->second, "0123456789") << c.what;
        }
    }
}

}  // namespace
}  // namespace ds::test
