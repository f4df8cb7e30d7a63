// Faults of a clone by download against the real ds-platform, one row each: what goes wrong and
// where, what the user sees, the exit status, what is kept on disk, and what a rerun does. No
// run leaves a short file under a final name or touches the shared storage, and a rerun
// completes the clone sending only the bytes that are missing.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "e2e/pull_log.h"
#include "support/text_files.h"
#include "util/md5.h"

namespace ds::test {
namespace {

constexpr const char* kName = "norvane_phy_pf";
const char* const kSample = "sample_files/v1.0.0/sample.jsonl";

util::Json pull_seed(bool listing_md5) {
    util::Json seed = PlatformFixture::default_seed();
    if (listing_md5) seed["settings"]["cloneListingMd5"] = true;
    seed["datasets"].push_back(
        {{"dsId", "9100020"},
         {"dsName", kName},
         {"dsType", "phy"},
         {"dataType", "normal"},
         {"accessibility", "PUBLIC"},
         {"annotation", {{"type", {"audio"}}}},
         {"versions", {{{"version", "v1.0.0"}, {"creator", "alice"}, {"createTime", "2024-05-01 10:00:00"}}}},
         {"files",
          {{"raws/a.wav", {{"size", 3000}}},
           {"raws/b.wav", {{"size", 5000}}},
           {kSample,
            {{"text", "{\"sample_id\": \"s1\", \"attribute\": {\"path\": \"/st/norvane_phy_pf/raws/a.wav\"}}\n"}}}}}});
    return seed;
}

// Regular files below dir (not entering .ds_cache), by relative path, with their contents.
std::map<std::string, std::string> files_below(const fs::path& dir) {
    std::map<std::string, std::string> out;
    if (!fs::exists(dir)) return out;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        if (it->path().filename() == ".ds_cache") {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file()) out[it->path().lexically_relative(dir).string()] = read_text(it->path());
    }
    return out;
}

// The same files by size and md5, for readable failure messages.
std::map<std::string, std::string> summary(const std::map<std::string, std::string>& files) {
    std::map<std::string, std::string> out;
    for (const auto& [rel, bytes] : files)
        out[rel] = std::to_string(bytes.size()) + " bytes, md5 " + util::str_md5(bytes);
    return out;
}

bool is_part(const std::string& rel) {
    auto name = fs::path(rel).filename().string();
    return name.size() > 6 && name[0] == '.' && name.ends_with(".part");
}

struct World {
    PlatformFixture platform;
    fs::path ws;
    fs::path storage;
    explicit World(bool listing_md5)
        : platform(pull_seed(listing_md5)), ws(platform.work_dir() / kName), storage(platform.storage_root() / kName) {}

    // "{S}" stands for the dataset's storage directory, "{W}" for the workspace.
    std::string fill(std::string text) const {
        for (auto [mark, value] : {std::pair<std::string, std::string>{"{S}", storage.string()}, {"{W}", ws.string()}})
            for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
                text.replace(at, mark.size(), value);
        return text;
    }
    RunResult clone(std::vector<std::string> extra = {}) const {
        std::vector<std::string> args{"clone", "-hd"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(kName);
        return platform.run_ds(args);
    }
};

struct PullFaultRow {
    const char* fault;
    const char* where;
    bool listing_md5;
    const char* faults;                        // injected before the first run ("{S}" filled in)
    std::function<void(const World&)> before;  // local state before the first run
    int status;
    std::vector<std::string> says;                // what the user sees
    std::map<std::string, long long> parts;       // part files kept, with their sizes
    std::set<std::string> in_place;               // final files present (all whole) after the first run
    std::map<std::string, long long> rerun_asks;  // what the rerun asks for, from which offset
};

void PrintTo(const PullFaultRow& row, std::ostream* os) { *os << row.fault << " (" << row.where << ")"; }

const std::string kIncomplete = "命令执行失败,错误：[有{n}个文件未下载完整，请重新执行克隆命令继续下载]";

std::string incomplete(int n) {
    std::string text = kIncomplete;
    return text.replace(text.find("{n}"), 3, std::to_string(n));
}

const PullFaultRow kRows[] = {
    {"END_FILE after 1000 of a file's 3000 bytes",
     "pull connection, platform's sending side",
     false,
     R"({"route": "/version/file/pull", "pull_end_file_after_bytes": 1000})",
     {},
     1,
     {"文件 '{S}/raws/a.wav' 下载不完整：已有1000字节，应为3000字节", incomplete(1)},
     {{"raws/.a.wav.part", 1000}},
     {"raws/b.wav", kSample},
     {{"raws/a.wav", 1000}}},
    {"connection cut 1000 bytes into the second file",
     "pull connection, after 4000 sent bytes",
     false,
     R"({"route": "/version/file/pull", "drop_after_sent_bytes": 4000})",
     {},
     1,
     {"文件下载连接中断", incomplete(2)},
     {{"raws/.b.wav.part", 1000}},
     {"raws/a.wav"},
     {{"raws/b.wav", 1000}, {kSample, 0}}},
    {"connection cut after a file's last byte, before its END_FILE",
     "pull connection, after 3000 sent bytes",
     false,
     R"({"route": "/version/file/pull", "drop_after_sent_bytes": 3000})",
     {},
     1,
     {"文件下载连接中断", incomplete(3)},
     {{"raws/.a.wav.part", 3000}},
     {},
     {{"raws/b.wav", 0}, {kSample, 0}}},  // a.wav: put in place, not asked for
    {"service closes the connection on the request",
     "pull connection, close with a reason",
     false,
     R"({"route": "/version/file/pull", "close_reason": "服务繁忙", "close_after_frames": 2})",
     {},
     1,
     {"文件下载连接中断：服务繁忙", incomplete(3)},
     {},
     {},
     {{"raws/a.wav", 0}, {"raws/b.wav", 0}, {kSample, 0}}},
    {"listing page of the wrong JSON type",
     "listing endpoint",
     false,
     R"({"route": "/dataset/cloneFilePath", "status": 200, "body": "{\"code\": 0, \"msg\": \"\", \"data\": [\"a.wav\"]}"})",
     {},
     1,
     {"命令执行失败,错误：[文件列表格式错误(第1页)：应为文件路径到文件大小的映射，收到[\"a.wav\"]]"},
     {},
     {},
     {{"raws/a.wav", 0}, {"raws/b.wav", 0}, {kSample, 0}}},
    {"file size given as text",
     "listing endpoint",
     false,
     R"({"route": "/dataset/cloneFilePath", "status": 200,
         "body": "{\"code\": 0, \"msg\": \"\", \"data\": {\"{S}/raws/a.wav\": \"3000\"}}"})",
     {},
     1,
     {"命令执行失败,错误：[文件列表格式错误(第1页)：文件 {S}/raws/a.wav 的大小不是非负整数：\"3000\"]"},
     {},
     {},
     {{"raws/a.wav", 0}, {"raws/b.wav", 0}, {kSample, 0}}},
    {"listed path outside the dataset",
     "listing endpoint",
     false,
     R"({"route": "/dataset/cloneFilePath", "status": 200,
         "body": "{\"code\": 0, \"msg\": \"\", \"data\": {\"/elsewhere/x.wav\": 1, \"{S}/raws/b.wav\": 5000}}"})",
     {},
     1,
     {"文件路径不在数据集目录下，不下载：/elsewhere/x.wav",
      "命令执行失败,错误：[有1个文件的服务器路径不在数据集目录下，未下载]"},
     {},
     {"raws/b.wav"},
     {{"raws/a.wav", 0}, {kSample, 0}}},
    {"part file holding bytes of another content, md5 listed",
     "workspace, before the clone",
     true,
     "[]",
     [](const World& w) {
         fs::create_directories(w.ws / "raws");
         write_text(w.ws / "raws/.a.wav.part", "XXXX");
     },
     1,
     {"文件 '{S}/raws/a.wav' 校验失败：md5为", incomplete(1)},
     {},
     {"raws/b.wav", kSample},
     {{"raws/a.wav", 0}}},
};

class PullFaults : public ::testing::TestWithParam<PullFaultRow> {};

TEST_P(PullFaults, NoShortFileUnderAFinalNameAndARerunSendsOnlyWhatIsMissing) {
    const PullFaultRow& row = GetParam();
    World w(row.listing_md5);
    const auto stored = files_below(w.storage);
    ASSERT_EQ(stored.size(), 3u);
    if (row.before) row.before(w);
    w.platform.inject_fault(util::Json::parse(w.fill(row.faults)));

    RunResult first = w.clone();
    EXPECT_EQ(first.status, row.status) << first.out << first.err;
    for (const auto& text : row.says)
        EXPECT_NE(first.out.find(w.fill(text)), std::string::npos) << w.fill(text) << "\n" << first.out;
    std::map<std::string, long long> parts;
    std::set<std::string> in_place;
    for (const auto& [rel, bytes] : files_below(w.ws)) {
        if (is_part(rel)) {
            parts[rel] = static_cast<long long>(bytes.size());
            continue;
        }
        in_place.insert(rel);
        EXPECT_TRUE(bytes == stored.at(rel))
            << rel << ": a final name holds only the whole file, not " << bytes.size() << " bytes";
    }
    EXPECT_EQ(parts, row.parts);
    EXPECT_EQ(in_place, row.in_place);
    EXPECT_EQ(summary(files_below(w.storage)), summary(stored)) << "the shared storage is never written";

    w.platform.clear_faults();
    RunResult rerun = w.clone();
    ASSERT_EQ(rerun.status, 0) << rerun.out << rerun.err;
    EXPECT_EQ(summary(files_below(w.ws)), summary(stored)) << "complete, byte-identical, no part file left";
    auto connections = pull_connections(w.platform);
    ASSERT_FALSE(connections.empty());
    std::map<std::string, long long> asked;
    long long missing = 0;
    for (const auto& request : connections.back().requests)
        for (const auto& task : request) {
            std::string rel = fs::path(task["name"].get<std::string>()).lexically_relative(w.storage).string();
            asked[rel] = task["size"].get<long long>();
            missing += static_cast<long long>(stored.at(rel).size()) - asked[rel];
        }
    EXPECT_EQ(asked, row.rerun_asks) << "a resume starts at the part file's size";
    EXPECT_EQ(connections.back().bytes_sent, missing) << "only the missing bytes travel";
    EXPECT_EQ(summary(files_below(w.storage)), summary(stored));
}

INSTANTIATE_TEST_SUITE_P(Rows, PullFaults, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return "Row" + std::to_string(info.index); });

// A linked clone left links into the shared storage in the directory; a clone by download there
// (with the sample paths pointed at the download) replaces the links by its own files.
TEST(PullOverLinkedClone, StorageStaysByteIdenticalAndTheWorkspaceGetsItsOwnFiles) {
    World w(false);
    const auto stored = files_below(w.storage);
    ASSERT_EQ(w.platform.run_ds({"clone", kName}).status, 0);
    ASSERT_TRUE(fs::is_symlink(w.ws / "raws"));
    ASSERT_TRUE(fs::is_symlink(w.ws / "sample_files/v1.0.0"));

    RunResult r = w.clone({"--change-file-path"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("链接 " + (w.ws / "raws").string() + " 指向数据集目录之外，已替换为本地目录"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(summary(files_below(w.storage)), summary(stored)) << "nothing written through the links";
    EXPECT_FALSE(fs::is_symlink(w.ws / "raws"));
    EXPECT_FALSE(fs::is_symlink(w.ws / "sample_files/v1.0.0"));
    EXPECT_TRUE(read_text(w.ws / "raws/b.wav") == stored.at("raws/b.wav"));
    EXPECT_EQ(read_text(w.ws / kSample),
              "{\"sample_id\": \"s1\", \"attribute\": {\"path\": \"" + (w.ws / "raws/a.wav").string() + "\"}}\n");
}

// A version of 1,001 files: two listing pages, two batches.
util::Json paged_seed(const std::string& name) {
    util::Json seed = PlatformFixture::default_seed();
    util::Json files = util::Json::object();
    for (int i = 1000; i <= 2000; ++i) files["raws/f" + std::to_string(i) + ".bin"] = {{"size", 3}};
    seed["datasets"].push_back({{"dsId", "9100021"},
                                {"dsName", name},
                                {"dsType", "phy"},
                                {"dataType", "normal"},
                                {"accessibility", "PUBLIC"},
                                {"annotation", {{"type", {"audio"}}}},
                                {"versions", {{{"version", "v1.0.0"}}}},
                                {"files", files}});
    return seed;
}

// The next batch is asked for while the last one's files are still being written, but never
// before the platform has sent all of the last one: one batch at a time on the connection.
TEST(PullPagedListing, EachBatchIsAskedForAfterTheLastOneEnded) {
    const std::string name = "norvane_phy_pages";
    PlatformFixture platform(paged_seed(name));
    RunResult r = platform.run_ds({"clone", "-hd", name});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(files_below(platform.work_dir() / name).size(), 1001u);
    EXPECT_EQ(r.out.find("Unexpected"), std::string::npos) << r.out;
    std::vector<std::string> exchange;  // requests in, batch ends out, in the platform's order
    for (const auto& e : platform.request_log()) {
        if (e.value("kind", "") != "ws" || e.value("type", "") != "text") continue;
        std::string text = e["text"].get<std::string>();
        if (text.starts_with("BATCH_DOWNLOAD:")) exchange.push_back("ask");
        if (text.starts_with("BATCH_COMPLETE")) exchange.push_back("end");
    }
    EXPECT_EQ(exchange, (std::vector<std::string>{"ask", "end", "ask", "end"}));
}

// The next listing page is fetched while the current batch downloads: when it fails, the clone
// ends with its error only once that batch is in place, and a rerun asks for the rest alone.
TEST(PullPagedListing, AFailingNextPageEndsTheCloneAfterTheBatchInFlight) {
    const std::string name = "norvane_phy_pages";
    PlatformFixture platform(paged_seed(name));
    const fs::path ws = platform.work_dir() / name;
    const fs::path storage = platform.storage_root() / name;
    platform.inject_fault(util::Json::parse(
        R"({"route": "/dataset/cloneFilePath", "skip": 1, "status": 200, "body": "{\"code\": 0, \"msg\": \"\", \"data\": [1]}"})"));

    RunResult first = platform.run_ds({"clone", "-hd", name});
    EXPECT_EQ(first.status, 1) << first.out << first.err;
    EXPECT_NE(first.out.find("文件列表格式错误(第2页)"), std::string::npos) << first.out;
    auto got = files_below(ws);
    EXPECT_EQ(got.size(), 1000u) << "the first page's batch completed before the error";
    for (const auto& [rel, bytes] : got) {
        EXPECT_FALSE(is_part(rel)) << rel;
        EXPECT_TRUE(bytes == read_text(storage / rel)) << rel;
    }
    EXPECT_EQ(got.count("raws/f2000.bin"), 0u);

    platform.clear_faults();
    RunResult rerun = platform.run_ds({"clone", "-hd", name});
    ASSERT_EQ(rerun.status, 0) << rerun.out << rerun.err;
    EXPECT_EQ(files_below(ws).size(), 1001u);
    auto connections = pull_connections(platform);
    ASSERT_FALSE(connections.empty());
    ASSERT_EQ(connections.back().requests.size(), 1u);
    EXPECT_EQ(connections.back().requests[0],
              util::Json::parse(R"([{"name": ")" + (storage / "raws/f2000.bin").string() + R"(", "size": 0}])"));
}

}  // namespace
}  // namespace ds::test
