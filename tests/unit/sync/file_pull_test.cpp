/*
 * Follows a pulled file from its server path to its final local name. Path and listing parsers
 * turn server text into names, sizes and md5 values; the planner compares a listed file with what
 * lies on disk and picks a step and a byte offset; the batch receiver then consumes text and
 * binary frames and puts bytes in place. The planning and receiving tests share a fixture with a
 * temporary directory, whose setup is called again between table cases. Receiver behaviour is
 * checked both with and without a worker pool, and the last test compares the two runs directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <sstream>

#include "core/ds_error.h"
#include "support/text_files.h"
#include "sync/file_pull_listing.h"
#include "sync/file_pull_paths.h"
#include "sync/file_pull_plan.h"
#include "sync/file_pull_receiver.h"
#include "util/md5.h"

namespace ds::sync {
namespace {

namespace fs = std::filesystem;

// The local path is the working directory plus the server path from the dataset name on, and the
// result must still lie under the dataset directory once its dots are resolved. For example,
// /storage/demo/../../etc/passwd would become /w/demo/../../etc/passwd, which is /etc/passwd, so
// no path is given.
TEST(FilePullPaths, LocalPathFromTheDatasetNameOnAndNeverOutsideIt) {
    struct Case {
        const char* server;
        std::optional<std::string> local;
    } cases[] = {
        {"/storage/demo/raws/a.wav", "/w/demo/raws/a.wav"},
        {"/storage/demo/extras/v1.0.0/e.txt", "/w/demo/extras/v1.0.0/e.txt"},
        {"demo/sample_files/v1/sample.jsonl", "/w/demo/sample_files/v1/sample.jsonl"},
        {"/storage/other/raws/a.wav", std::nullopt},                 // no dataset name
        {"/storage/demo/../../etc/passwd", std::nullopt},            // climbs out
        {"/storage/demo_v2/demo/raws/a.wav", std::nullopt},          // first match is not a whole part
        {"/storage/demo/raws/../raws/a.wav", "/w/demo/raws/a.wav"},  // stays inside
    };
    // An empty optional is the refusal, so comparing optionals checks both the refusal and the
    // exact path in one step.
    for (const auto& c : cases) EXPECT_EQ(get_download_file_name(c.server, "demo", "/w"), c.local) << c.server;
}

// The size is what follows the last colon and the name is all between the prefix and that colon,
// so START_FILE:a:b.wav:12 gives a:b.wav and 12. A frame with a single colon has no room for both
// and is rejected, as are a sign, trailing letters and a missing size. Zero is a valid size.
TEST(FilePullPaths, StartFrameKeepsColonsInThePath) {
    auto a = parse_start_file("START_FILE:a:b.wav:12");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->name, "a:b.wav");
    EXPECT_EQ(a->size, 12);
    auto empty = parse_start_file("START_FILE:/d/demo/raws/e.wav:0");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size, 0);
    for (const char* bad :
         {"START_FILE:a.wav:12x", "START_FILE:a.wav", "START_FILE:a.wav:", "START_FILE:12", "START_FILE:a.wav:-3"})
        EXPECT_FALSE(parse_start_file(bad)) << bad;
}

// A listed value is either a plain size or an object with a size and an md5. A page of the wrong
// shape must raise instead of reading as empty, since a caller could take an empty page for a
// listing with nothing in it.
TEST(FilePullListing, APageMapsPathsToSizesAndNothingElsePassesForEmpty) {
    auto files = parse_listing_page(util::Json::parse(R"({"/s/demo/b.wav": 2, "/s/demo/a.wav": 0,
        "/s/demo/c.wav": {"size": 3, "md5": "900150983CD24FB0D6963F7D28E17F72"}})"),
                                    1);
    // The three entries are out of alphabetical order on purpose: b.wav must stay first, which a
    // sorted container would not give.
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].name, "/s/demo/b.wav") << "listing order kept";
    EXPECT_EQ(files[0].size, 2);
    EXPECT_FALSE(files[0].md5);
    EXPECT_EQ(files[2].size, 3);
    // The page gives the digest in capitals, and it comes back in lower case so that it can be
    // compared as text with a computed one.
    EXPECT_EQ(files[2].md5, "900150983cd24fb0d6963f7d28e17f72");
    for (const char* empty : {"null", "{}", "[]", "\"\""})
        EXPECT_TRUE(parse_listing_page(util::Json::parse(empty), 1).empty()) << empty;

    // The messages are compared in full, so they are part of the contract: they hold the page
    // number passed in, here 2, then the path and the offending value as JSON.
    struct Bad {
        const char* page;
        const char* message;
    } bad[] = {
        {R"(["/s/demo/a.wav"])", "文件列表格式错误(第2页)：应为文件路径到文件大小的映射，收到[\"/s/demo/a.wav\"]"},
        {R"("x")", "文件列表格式错误(第2页)：应为文件路径到文件大小的映射，收到\"x\""},
        {R"({"/s/a.wav": "12"})", "文件列表格式错误(第2页)：文件 /s/a.wav 的大小不是非负整数：\"12\""},
        {R"({"/s/a.wav": -1})", "文件列表格式错误(第2页)：文件 /s/a.wav 的大小不是非负整数：-1"},
        {R"({"/s/a.wav": 1.5})", "文件列表格式错误(第2页)：文件 /s/a.wav 的大小不是非负整数：1.5"},
        {R"({"/s/a.wav": null})", "文件列表格式错误(第2页)：文件 /s/a.wav 的大小不是非负整数：null"},
        {R"({"/s/a.wav": {"md5": "900150983cd24fb0d6963f7d28e17f72"}})",
         "文件列表格式错误(第2页)：文件 /s/a.wav 的大小不是非负整数：{\"md5\": \"900150983cd24fb0d6963f7d28e17f72\"}"},
        {R"({"/s/a.wav": {"size": 1, "md5": "abc"}})", "文件列表格式错误(第2页)：文件 /s/a.wav 的md5无效：\"abc\""},
    };
    for (const auto& b : bad) {
        try {
            parse_listing_page(util::Json::parse(b.page), 2);
            // Reached only if nothing was thrown. A non-fatal failure lets the remaining pages
            // still be tried.
            ADD_FAILURE() << b.page;
        } catch (const DsError& e) {
            EXPECT_EQ(std::string(e.what()), b.message);
        }
    }
}

// A temporary working directory with the dataset directory "demo" in it.
class PullDir : public ::testing::Test {
protected:
    // The process id keeps test processes that run at the same time out of each other's
    // directories.
    fs::path cwd = fs::temp_directory_path() / ("ds_pull_" + std::to_string(::getpid()));
    // Also called by hand in tests that loop over cases, so it has to clear what the previous case
    // left before it makes the empty dataset directory.
    void SetUp() override {
        fs::remove_all(cwd);
        fs::create_directories(cwd / "demo");
    }
    void TearDown() override { fs::remove_all(cwd); }

    std::string read(const std::string& rel) { return test::read_text(cwd / rel); }
    // Replaces the whole content of an existing file. The stream is a temporary, so it is closed
    // and its bytes are written out before the next statement looks at the file.
    void write(const std::string& rel, const std::string& text) {
        fs::create_directories((cwd / rel).parent_path());
        std::ofstream(cwd / rel, std::ios::binary) << text;
    }
    // Looks at the entry itself without following links, so a link whose target is gone still
    // counts as existing.
    bool exists(const std::string& rel) { return fs::exists(fs::symlink_status(cwd / rel)); }
    // Builds by hand what planning would hand to the receiver, so receiver tests need no planner.
    // The offset is the number of bytes the part file already holds; the caller must write a part
    // file of that length itself.
    PullFile file(const std::string& rel, long long offset = 0, std::optional<std::string> md5 = std::nullopt) {
        PullFile f;
        f.name = "/s/" + rel;
        f.local = (cwd / rel).string();
        f.part = part_path_of(f.local);
        f.offset = offset;
        f.md5 = std::move(md5);
        return f;
    }
};

class FilePullPlan : public PullDir {};

// The listed size is 4 throughout. A final file of 4 bytes is complete, a shorter one is renamed
// to the part name and resumed, and a longer one is left alone with keep_local set. A part file of
// 1 to 3 bytes resumes at its length, one of 4 is promoted if no md5 contradicts it, and a longer
// one is dropped and fetched from 0.
TEST_F(FilePullPlan, TheFinalNameHoldsOnlyWholeFilesAndAPartFileResumes) {
    const std::string abcd_md5 = util::str_md5("abcd");
    struct Case {
        const char* what;
        // An absent optional means there is no such file, which the table keeps apart from a file
        // that exists.
        std::optional<std::string> final_text, part_text;
        std::optional<std::string> md5;
        PlanStep step;
        long long offset;
        bool keep_local;
        std::optional<std::string> final_after, part_after;
    } cases[] = {
        {"nothing here", {}, {}, {}, PlanStep::Fetch, 0, false, {}, {}},
        {"final of the listed size", "abcd", {}, {}, PlanStep::Complete, 0, false, "abcd", {}},
        {"final of the listed size, stale part", "abcd", "ab", {}, PlanStep::Complete, 0, false, "abcd", {}},
        {"final longer than listed", "abcde", {}, {}, PlanStep::Fetch, 5, true, "abcde", {}},
        {"short final of an older run", "ab", {}, {}, PlanStep::Fetch, 2, false, {}, "ab"},
        {"part file", {}, "abc", {}, PlanStep::Fetch, 3, false, {}, "abc"},
        {"part file beside a short final", "a", "abc", {}, PlanStep::Fetch, 3, false, "a", "abc"},
        {"whole part file, no rename yet", {}, "abcd", {}, PlanStep::Complete, 0, false, "abcd", {}},
        {"whole part file, md5 matches", {}, "abcd", abcd_md5, PlanStep::Complete, 0, false, "abcd", {}},
        {"whole part file, md5 differs", {}, "abce", abcd_md5, PlanStep::Fetch, 0, false, {}, {}},
        {"part file longer than listed", {}, "abcdef", {}, PlanStep::Fetch, 0, false, {}, {}},
        {"empty part file", {}, "", {}, PlanStep::Fetch, 0, false, {}, {}},
    };
    for (const auto& c : cases) {
        // The planner renames and deletes files, so a case would otherwise start from the state
        // the one before it left.
        SetUp();
        if (c.final_text) write("demo/raws/a.wav", *c.final_text);
        if (c.part_text) write("demo/raws/.a.wav.part", *c.part_text);
        ::testing::internal::CaptureStdout();
        auto planned = plan_pull_file({"/s/demo/raws/a.wav", 4, c.md5}, "demo", cwd.string());
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(planned.step, c.step) << c.what;
        EXPECT_EQ(planned.file.offset, c.offset) << c.what;
        EXPECT_EQ(planned.file.keep_local, c.keep_local) << c.what;
        EXPECT_EQ(planned.file.part, (cwd / "demo/raws/.a.wav.part").string());
        // Planning itself changes the disk, so the files are compared afterwards as well as the
        // returned step. With "ab" under the final name, that name must be free again and the part
        // file must hold "ab", ready for offset 2.
        EXPECT_EQ(exists("demo/raws/a.wav") ? std::optional(read("demo/raws/a.wav")) : std::nullopt, c.final_after)
            << c.what;
        EXPECT_EQ(exists("demo/raws/.a.wav.part") ? std::optional(read("demo/raws/.a.wav.part")) : std::nullopt,
                  c.part_after)
            << c.what;
    }
}

// One planner serves the whole download and reads a directory's names once: what lies there
// then is still looked at, and a name listed again after its file arrived is not asked for twice.
TEST_F(FilePullPlan, APlannerThatReadTheDirectoryOnceStillSeesItsFiles) {
    write("demo/raws/b.wav", "abcd");
    write("demo/raws/.c.wav.part", "ab");
    // The files above are written before the first call to plan, so they are there whenever the
    // directory is read. The one planner then serves the four calls below, which is what separates
    // this test from those that use the one-shot function.
    PullPlanner planner("demo", cwd.string());
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(planner.plan({"/s/demo/raws/a.wav", 4, {}}).step, PlanStep::Fetch);
    EXPECT_EQ(planner.plan({"/s/demo/raws/b.wav", 4, {}}).step, PlanStep::Complete);
    EXPECT_EQ(planner.plan({"/s/demo/raws/c.wav", 4, {}}).file.offset, 2);
    write("demo/raws/a.wav", "abcd");  // arrived meanwhile
    // The same path got Fetch four lines earlier. Planning it again must notice the 4 bytes that
    // arrived since, although the directory's names had been read before they did; a stale answer
    // would download the file a second time.
    EXPECT_EQ(planner.plan({"/s/demo/raws/a.wav", 4, {}}).step, PlanStep::Complete);
    ::testing::internal::GetCapturedStdout();
}

TEST_F(FilePullPlan, ALinkOutOfTheDatasetIsReplacedNeverWrittenThrough) {
    fs::path shared = cwd / "shared";
    write("shared/raws/a.wav", "abcd");
    // Seen through this link, a.wav exists with exactly the listed 4 bytes. A planner that
    // followed the link would answer Complete, so the expected Fetch shows that it did not.
    fs::create_directory_symlink(shared / "raws", cwd / "demo/raws");
    ::testing::internal::CaptureStdout();
    auto planned = plan_pull_file({"/s/demo/raws/a.wav", 4, {}}, "demo", cwd.string());
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(planned.step, PlanStep::Fetch) << "a file seen through the link is not the workspace's own";
    EXPECT_FALSE(fs::is_symlink(cwd / "demo/raws"));
    EXPECT_TRUE(fs::is_directory(cwd / "demo/raws"));
    // Only the link may go: removing or emptying what it points to would destroy files that belong
    // to something else.
    EXPECT_EQ(read("shared/raws/a.wav"), "abcd");
    EXPECT_NE(out.find("链接 " + (cwd / "demo/raws").string() + " 指向数据集目录之外，已替换为本地目录"),
              std::string::npos)
        << out;

    // A link that stays inside the dataset's directory is kept and used.
    fs::create_directories(cwd / "demo/real");
    // The target lies under demo itself, so writing through this link cannot leave the dataset
    // directory.
    fs::create_directory_symlink(cwd / "demo/real", cwd / "demo/alias");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(plan_pull_file({"/s/demo/alias/b.wav", 1, {}}, "demo", cwd.string()).step, PlanStep::Fetch);
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(fs::is_symlink(cwd / "demo/alias"));

    ::testing::internal::CaptureStdout();
    // This server path has no part named demo, so there is no local place for it and the planner
    // reports that as a step of its own.
    EXPECT_EQ(plan_pull_file({"/s/other/raws/a.wav", 1, {}}, "demo", cwd.string()).step, PlanStep::Unplaced);
    ::testing::internal::GetCapturedStdout();
}

// Not parameterised, because its test does both kinds of run itself and compares them.
class FilePullReceiverLanes : public PullDir {};

// Every case runs twice: small files written where the frames are read, and on lanes beside it.
// Files, console output and its order must be the same.
class FilePullReceiver : public PullDir, public ::testing::WithParamInterface<bool> {
protected:
    // Two threads, so that small files really can finish in a different order from the one they
    // were announced in.
    WorkerPool lanes{2};

    // Feeds frames ("#..." is a binary frame of the rest); returns the index of the frame that
    // ended the batch (or -1), the files not in place, and the console output. `during` runs
    // before each frame.
    struct Fed {
        int ended = -1;
        long long unfinished = 0;
        std::string out;
    };
    Fed feed(std::vector<PullFile> files, const std::vector<std::string>& frames,
             const std::function<void(size_t)>& during = {}) {
        // Held by pointer so that it can be destroyed while the output is still being captured. A
        // null pool makes the receiver write on the calling thread.
        auto receiver = std::make_unique<PullBatchReceiver>(std::move(files), GetParam() ? &lanes : nullptr);
        ::testing::internal::CaptureStdout();
        Fed fed;
        // Stops at the first frame for which the receiver reports the end, so later frames in a
        // test are never delivered.
        for (size_t i = 0; i < frames.size() && fed.ended < 0; ++i) {
            // The callback for index i sees the effects of frames 0 to i - 1 and can change the
            // disk before frame i arrives.
            if (during) during(i);
            bool binary = !frames[i].empty() && frames[i][0] == '#';
            if (receiver->on_frame(binary ? frames[i].substr(1) : frames[i], binary)) fed.ended = static_cast<int>(i);
        }
        // Asked before the receiver is destroyed, so the count has to be right even if files were
        // handed to the pool just before.
        fed.unfinished = receiver->unfinished();
        receiver.reset();  // what it still had to say goes out
        fed.out = ::testing::internal::GetCapturedStdout();
        return fed;
    }
};

// Covers a new file in two chunks, a resumed one, a longer local file that is kept, and an empty
// one. For a resumed file the frame announces the full size, 303, while only the 3 bytes after the
// offset of 300 are sent.
TEST_P(FilePullReceiver, BytesTakeTheFinalNameOnlyWhenWhole) {
    write("demo/raws/.part.wav.part", std::string(300, 'p'));
    write("demo/raws/big.wav", "already longer");
    PullFile big = file("demo/raws/big.wav", 14);
    // The local file has 14 bytes and the server announces 3. No binary frame follows, and the
    // local bytes must survive although the file counts as done.
    big.keep_local = true;
    auto fed = feed({file("demo/raws/new.wav"), file("demo/raws/part.wav", 300), big, file("demo/raws/empty.wav")},
                    {"ACK_BATCH_DOWNLOAD:4", "START_FILE:/s/demo/raws/new.wav:5", "#12", "#345", "END_FILE",
                     "START_FILE:/s/demo/raws/part.wav:303", "#abc", "END_FILE", "START_FILE:/s/demo/raws/big.wav:3",
                     "END_FILE",  // nothing written
                     "START_FILE:/s/demo/raws/empty.wav:0", "END_FILE", "#stray", "BATCH_COMPLETE",
                     "START_FILE:/s/demo/raws/late.wav:1"},
                    [&](size_t i) {
                        // Until its END_FILE, the new file has no final name; a small one has
                        // none at all yet.
                        if (i == 3) {
                            // Index 3 is the second chunk, so at this moment "12" has been
                            // received and neither name may exist yet.
                            EXPECT_FALSE(exists("demo/raws/new.wav"));
                            EXPECT_FALSE(exists("demo/raws/.new.wav.part"));
                        }
                    });
    // Index 13 is BATCH_COMPLETE. The frame after it must not be read, which is why late.wav may
    // not appear below.
    EXPECT_EQ(fed.ended, 13);
    EXPECT_EQ(fed.unfinished, 0);
    EXPECT_EQ(read("demo/raws/new.wav"), "12345");
    EXPECT_EQ(read("demo/raws/part.wav"), std::string(300, 'p') + "abc");
    EXPECT_EQ(read("demo/raws/big.wav"), "already longer");
    EXPECT_EQ(read("demo/raws/empty.wav"), "");
    EXPECT_TRUE(exists("demo/raws/empty.wav"));
    for (const char* part : {"demo/raws/.new.wav.part", "demo/raws/.part.wav.part", "demo/raws/.empty.wav.part"})
        EXPECT_FALSE(exists(part)) << part;
    EXPECT_FALSE(exists("demo/raws/late.wav"));
    // The first progress line counts what the part file already holds: 300 of 303 is 99.0 percent.
    // An empty file shows 100 percent, so 0 of 0 must not be divided.
    EXPECT_NE(fed.out.find("进度:[(300)/303=99%]"), std::string::npos) << "progress starts at the present bytes";
    EXPECT_NE(fed.out.find("进度:[(0)/0=100%]"), std::string::npos);
    EXPECT_NE(fed.out.find("\nFile '/s/demo/raws/new.wav' downloaded successfully."), std::string::npos);
    EXPECT_NE(fed.out.find("文件: " + (cwd / "demo/raws/.part.wav.part").string() + "存在， size:300"),
              std::string::npos);
    // The acknowledgement and the stray binary frame between files are both passed over without
    // this complaint.
    EXPECT_EQ(fed.out.find("Unexpected"), std::string::npos) << fed.out;
}

// Progress redraws of a small file go out with its end line; whatever comes between still
// shows in the order it happened.
TEST_P(FilePullReceiver, ProgressAndLinesKeepTheirOrder) {
    // The unknown text comes when b.wav has both bytes but no END_FILE, and c.wav gets 3 bytes
    // where 2 were announced. Both interrupt a file whose progress may still be held back, so that
    // progress has to come out first.
    auto fed = feed({file("demo/a.wav"), file("demo/b.wav"), file("demo/c.wav")},
                    {"START_FILE:/s/demo/a.wav:2", "#ab", "END_FILE", "START_FILE:/s/demo/b.wav:2", "#ab", "OOPS",
                     "START_FILE:/s/demo/c.wav:2", "#abc"});
    std::vector<std::string> in_order = {
        "进度:[(0)/2=0%]", "进度:[(2)/2=100%]",   "File '/s/demo/a.wav' downloaded successfully.",
        "进度:[(0)/2=0%]", "进度:[(2)/2=100%]",   "Unexpected message: OOPS",
        "进度:[(0)/2=0%]", "收到的字节多于其大小"};
    std::size_t at = 0;
    for (const auto& text : in_order) {
        // The search resumes behind the previous match. The same two progress texts occur for
        // several files, and a search from the start would find the first file's again and prove
        // nothing about order.
        at = fed.out.find(text, at);
        ASSERT_NE(at, std::string::npos) << text << " out of order in:\n" << fed.out;
        at += text.size();
    }
}

// Whatever cuts a file off, it stays counted as unfinished and gets no final name. What differs is
// the part file: bytes known to be a true beginning are kept for resuming, while a file that
// received too many, here 3 + 2 for a size of 4, loses its part file.
TEST_P(FilePullReceiver, AShortFileKeepsItsPartFileAndNoFinalName) {
    struct Case {
        const char* what;
        std::vector<std::string> frames;
        const char* says;
        std::optional<std::string> part_after;
    } cases[] = {
        {"early END_FILE",
         {"START_FILE:/s/demo/a.wav:4", "#ab", "END_FILE", "BATCH_COMPLETE"},
         "文件 '/s/demo/a.wav' 下载不完整：已有2字节，应为4字节",
         "ab"},
        {"connection gone mid-file", {"START_FILE:/s/demo/a.wav:4", "#abc"}, "", "abc"},
        {"never announced", {"ACK_BATCH_DOWNLOAD:1", "BATCH_COMPLETE"}, "", {}},
        {"unexpected text mid-file",
         {"START_FILE:/s/demo/a.wav:4", "#a", "OOPS", "#bcd", "BATCH_COMPLETE"},
         "Unexpected message: OOPS",
         "a"},
        {"more bytes than announced",
         {"START_FILE:/s/demo/a.wav:4", "#abc", "#de", "END_FILE", "BATCH_COMPLETE"},
         "文件 '/s/demo/a.wav' 收到的字节多于其大小4，已丢弃",
         {}},
    };
    for (const auto& c : cases) {
        SetUp();
        auto fed = feed({file("demo/a.wav")}, c.frames);
        EXPECT_EQ(fed.unfinished, 1) << c.what;
        EXPECT_FALSE(exists("demo/a.wav")) << c.what;
        // After the unexpected text only "a" remains. The later "bcd" would bring the length to
        // exactly 4, but bytes that follow a break in the protocol must not be joined to those
        // before it.
        EXPECT_EQ(exists("demo/.a.wav.part") ? std::optional(read("demo/.a.wav.part")) : std::nullopt, c.part_after)
            << c.what;
        EXPECT_NE(fed.out.find(c.says), std::string::npos) << c.what << "\n" << fed.out;
    }
}

// A link that appears in the part file's place after planning is replaced, never written
// through: the file it points to keeps its bytes.
TEST_P(FilePullReceiver, ALinkInThePartFilesPlaceIsNotWrittenThrough) {
    struct Case {
        const char* what;
        long long size;  // above the unnamed limit, the part file is written by name
        bool whole;
    } cases[] = {
        {"small file, whole", 4, true},
        {"small file, cut short", 4, false},
        {"large file, whole", PartFile::kUnnamedUpTo + 1, true},
        {"large file, cut short", PartFile::kUnnamedUpTo + 1, false},
    };
    for (const auto& c : cases) {
        SetUp();
        write("outside.txt", "keep");
        fs::create_directories(cwd / "demo");
        // The link stands exactly where the part file belongs, so opening that name for writing in
        // the ordinary way would change outside.txt.
        fs::create_symlink(cwd / "outside.txt", cwd / "demo/.a.wav.part");
        std::vector<std::string> frames = {"START_FILE:/s/demo/a.wav:" + std::to_string(c.size), "#abcd"};
        // A whole file gets all its bytes in one frame. The cut cases keep the 4 bytes "abcd": for
        // the small size that is the full length, but without END_FILE the file still must not be
        // finished.
        if (c.whole) frames.back() = "#" + std::string(static_cast<std::size_t>(c.size), 'a');
        if (c.whole) frames.insert(frames.end(), {"END_FILE", "BATCH_COMPLETE"});
        auto fed = feed({file("demo/a.wav")}, frames);
        EXPECT_EQ(fed.unfinished, c.whole ? 0 : 1) << c.what << fed.out;
        EXPECT_EQ(read("outside.txt"), "keep") << c.what;
        // Asks for the type of the entry itself, since following a link would report its target as
        // a regular file.
        auto part = fs::symlink_status(cwd / "demo/.a.wav.part").type();
        if (c.whole) {
            EXPECT_EQ(read("demo/a.wav"), std::string(static_cast<std::size_t>(c.size), 'a')) << c.what;
            // Either outcome is accepted here: the name may be gone, or the link may still lie
            // there untouched. A regular file would be a part file left behind after success.
            EXPECT_NE(part, fs::file_type::regular) << c.what;
        } else {
            EXPECT_FALSE(exists("demo/a.wav")) << c.what;
            EXPECT_EQ(part, fs::file_type::regular) << c.what;
            EXPECT_EQ(read("demo/.a.wav.part"), "abcd") << c.what;
        }
    }
}

// Whatever took the final name while the file was received is replaced, as a rename replaces it.
TEST_P(FilePullReceiver, AFileThatAppearedAtTheFinalNameIsReplaced) {
    // One size on each side of the limit, because small and large files reach the final name in
    // different ways.
    for (long long size : {4LL, PartFile::kUnnamedUpTo + 1}) {
        SetUp();
        std::string bytes(static_cast<std::size_t>(size), 'b');
        auto fed = feed({file("demo/a.wav")},
                        {"START_FILE:/s/demo/a.wav:" + std::to_string(size), "#" + bytes, "END_FILE", "BATCH_COMPLETE"},
                        [&](size_t i) {
                            // Before frame 2, which is END_FILE: the bytes are all received but
                            // the final name has not been given yet, so the foreign file is in the
                            // way at the last moment.
                            if (i == 2) write("demo/a.wav", "someone else's");
                        });
        EXPECT_EQ(fed.unfinished, 0) << size << fed.out;
        EXPECT_EQ(read("demo/a.wav"), bytes) << size;
        EXPECT_FALSE(exists("demo/.a.wav.part")) << size;
    }
}

// The digest covers the resumed bytes as well as the received ones, "ab" then "cd". Hashing only
// what came over the connection would reject each good resume.
TEST_P(FilePullReceiver, AResumedFileIsCheckedAgainstTheListedMd5WithItsPresentBytes) {
    write("demo/.a.wav.part", "ab");
    auto good = feed({file("demo/a.wav", 2, util::str_md5("abcd"))}, {"START_FILE:/s/demo/a.wav:4", "#cd", "END_FILE"});
    EXPECT_EQ(good.unfinished, 0);
    EXPECT_EQ(read("demo/a.wav"), "abcd");

    // The bytes present were not the file's: the part file goes, the next run starts over.
    write("demo/.b.wav.part", "XY");
    // The length is right, 2 + 2 = 4, so only the digest can tell that the beginning is wrong.
    // Keeping such a part file would make each later run resume from it and fail again.
    auto bad = feed({file("demo/b.wav", 2, util::str_md5("abcd"))}, {"START_FILE:/s/demo/b.wav:4", "#cd", "END_FILE"});
    EXPECT_EQ(bad.unfinished, 1);
    EXPECT_FALSE(exists("demo/b.wav"));
    EXPECT_FALSE(exists("demo/.b.wav.part"));
    EXPECT_NE(
        bad.out.find("文件 '/s/demo/b.wav' 校验失败：md5为" + util::str_md5("XYcd") + "，应为" + util::str_md5("abcd")),
        std::string::npos)
        << bad.out;
}

// A large file is hashed on a thread of its own: the verdict must be the same, resumed bytes
// included.
TEST_P(FilePullReceiver, ALargeFileIsCheckedLikeASmallOne) {
    const std::size_t mib = 1 << 20;
    std::string whole(12 * mib, '\0');
    // The pattern repeats after 251 bytes, which does not divide 1 MiB, so neighbouring chunks
    // differ and a swapped or repeated chunk would change the digest.
    for (std::size_t i = 0; i < whole.size(); ++i) whole[i] = static_cast<char>(i * 131 % 251);
    std::vector<std::string> frames{"START_FILE:/s/demo/a.wav:" + std::to_string(whole.size())};
    // Begins at the second MiB, because the first one is already in the part file. That makes 11
    // binary frames.
    for (std::size_t at = mib; at < whole.size(); at += mib) frames.push_back("#" + whole.substr(at, mib));
    frames.push_back("END_FILE");
    for (bool present_bytes_right : {true, false}) {
        SetUp();
        // The wrong beginning has the right length, so neither the offset nor the final size gives
        // it away.
        write("demo/.a.wav.part", present_bytes_right ? whole.substr(0, mib) : std::string(mib, 'x'));
        auto fed = feed({file("demo/a.wav", mib, util::str_md5(whole))}, frames);
        EXPECT_EQ(fed.unfinished, present_bytes_right ? 0 : 1);
        EXPECT_EQ(exists("demo/a.wav"), present_bytes_right);
        if (present_bytes_right) {
            // Compared as a plain condition so that a failure does not print 12 MiB twice.
            EXPECT_TRUE(read("demo/a.wav") == whole);
        }
        // Gone in both runs: it became the final file when the digest matched and was deleted when
        // it did not.
        EXPECT_FALSE(exists("demo/.a.wav.part"));
    }
}

TEST_P(FilePullReceiver, ProtocolTroubleEndsTheBatchOrTheFile) {
    // Without a readable size the receiver cannot know how many bytes belong to the file, so it
    // ends the batch at that frame, index 0.
    auto bad_size = feed({file("demo/a.wav")}, {"START_FILE:/s/demo/a.wav:x1", "BATCH_COMPLETE"});
    EXPECT_EQ(bad_size.ended, 0);
    EXPECT_NE(bad_size.out.find("data format error, data: START_FILE:/s/demo/a.wav:x1"), std::string::npos);

    // With no file open, an unknown text ends the batch, whereas the OOPS inside a file in the
    // earlier tests gives up just that file.
    auto other = feed({}, {"HELLO"});
    EXPECT_EQ(other.ended, 0);
    EXPECT_NE(other.out.find("file_pull Unexpected message: HELLO"), std::string::npos);

    // A file nobody asked for is read and dropped; the batch goes on.
    auto unasked = feed({file("demo/c.wav")}, {"START_FILE:/s/demo/x.wav:1", "#x", "END_FILE",
                                               "START_FILE:/s/demo/c.wav:1", "#c", "END_FILE", "BATCH_COMPLETE"});
    // Index 6 is BATCH_COMPLETE, which shows that the unrequested file's frames were consumed and
    // did not end the batch or spill into c.wav.
    EXPECT_EQ(unasked.ended, 6);
    EXPECT_FALSE(exists("demo/x.wav"));
    EXPECT_EQ(read("demo/c.wav"), "c");
    EXPECT_NE(unasked.out.find("未请求的文件，不写入：/s/demo/x.wav"), std::string::npos);
}

// Many small files on lanes, with failures, a resumed and a large file written here between them,
// a file announced twice and two names that land at one path: the files and every byte of the
// console output are what writing them all here gives.
TEST_F(FilePullReceiverLanes, SayAndWriteWhatWritingHereDoes) {
    std::vector<PullFile> files;
    std::vector<std::string> frames;
    auto announce = [&](const PullFile& f, const std::string& bytes) {
        frames.push_back("START_FILE:" + f.name + ":" + std::to_string(bytes.size()));
        frames.push_back("#" + bytes);
        frames.push_back("END_FILE");
    };
    for (int i = 0; i < 40; ++i) {
        std::string bytes(static_cast<std::size_t>(100 + i), static_cast<char>('a' + i % 26));
        // File 7 arrives with the right length and bytes but is listed with another digest, so it
        // fails only at its check, among neighbours that succeed.
        bool wrong_md5 = i == 7;
        files.push_back(file("demo/s" + std::to_string(i) + ".wav", 0, util::str_md5(wrong_md5 ? "x" : bytes)));
        announce(files.back(), bytes);
    }
    files.push_back(file("demo/large.wav"));
    announce(files.back(), std::string(static_cast<std::size_t>(PartFile::kUnnamedUpTo + 5), 'L'));
    files.push_back(file("demo/resumed.wav", 3));
    // Announces 6 bytes and sends 3; the other 3, "abc", are put on disk at the start of each run.
    frames.insert(frames.end(), {"START_FILE:" + files.back().name + ":6", "#def", "END_FILE"});
    // Announced again while its first copy may still be on a lane: in place by then, so dropped.
    const std::string near_limit(900U << 10, 'n');
    files.push_back(file("demo/twice.wav"));
    announce(files.back(), near_limit);
    announce(files.back(), "again");
    // The later of two files landing at one name wins, however long the first takes to write.
    PullFile other_name = file("demo/same.wav");
    // Only the server name changes. The local and part paths stay those of the first file, so the
    // two compete for one place on disk.
    other_name.name = "/t/demo/same.wav";
    files.push_back(file("demo/same.wav"));
    files.push_back(other_name);
    // The slow first file is 900 KiB and the second only 6 bytes. If lanes wrote them
    // independently, the short one could finish first and then be overwritten.
    announce(files[files.size() - 2], near_limit);
    announce(files.back(), "second");
    // Announces 9 bytes, sends 3 and is then broken by an unknown text, so it never gets its
    // END_FILE. The files after it show that the batch carries on.
    frames.insert(frames.end(), {"START_FILE:/s/demo/cut.wav:9", "#abc", "OOPS"});
    files.push_back(file("demo/cut.wav"));
    for (int i = 40; i < 60; ++i) {
        files.push_back(file("demo/t" + std::to_string(i) + ".wav"));
        announce(files.back(), std::string(static_cast<std::size_t>(i), 'z'));
    }
    frames.push_back("BATCH_COMPLETE");

    struct Run {
        std::string out;
        long long unfinished = 0;
        std::map<std::string, std::string> disk;
    };
    // Both runs use the same directory, cleared at the start, so the paths in their output and in
    // the disk map are identical and can be compared directly. Files and frames are copied or only
    // read, which leaves them intact for the second run.
    auto run = [&](WorkerPool* pool) {
        SetUp();
        write("demo/.resumed.wav.part", "abc");
        Run r;
        auto receiver = std::make_unique<PullBatchReceiver>(files, pool);
        ::testing::internal::CaptureStdout();
        for (const auto& frame : frames) {
            bool binary = frame[0] == '#';
            receiver->on_frame(binary ? frame.substr(1) : frame, binary);
        }
        r.unfinished = receiver->unfinished();
        // Must come before the captured text is taken, because lines still held back are printed
        // on destruction and would be lost from the comparison.
        receiver.reset();
        // Lines carry the time they were written.
        static const std::regex stamp(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d+\])");
        r.out = std::regex_replace(::testing::internal::GetCapturedStdout(), stamp, "[time]");
        // Takes in part files too, so leftovers such as that of the cut file must also agree
        // between the runs.
        for (const auto& entry : fs::recursive_directory_iterator(cwd))
            if (entry.is_regular_file()) r.disk[entry.path().string()] = test::read_text(entry.path());
        return r;
    };
    WorkerPool pool(2);
    // The runs happen one after the other, first without the pool. Each leaves its results in
    // memory, since the second one wipes the directory.
    Run here = run(nullptr), on_lanes = run(&pool);
    // The form with four iterators also copes with outputs of different length: it stops at the
    // end of the shorter one. Only 300 characters from the first difference are printed, as the
    // whole text is long.
    auto differs_at = std::mismatch(here.out.begin(), here.out.end(), on_lanes.out.begin(), on_lanes.out.end());
    EXPECT_TRUE(on_lanes.out == here.out)
        << "from: " << std::string(differs_at.first, here.out.end()).substr(0, 300)
        << "\non lanes: " << std::string(differs_at.second, on_lanes.out.end()).substr(0, 300);
    EXPECT_EQ(on_lanes.unfinished, here.unfinished);
    std::string differing;
    for (const auto& [path, bytes] : here.disk)
        if (on_lanes.disk.count(path) == 0 || on_lanes.disk[path] != bytes) differing += " " + path;
    // The loop above finds files that are missing or different on lanes; this one finds those that
    // exist only there.
    for (const auto& entry : on_lanes.disk)
        if (here.disk.count(entry.first) == 0) differing += " " + entry.first;
    EXPECT_EQ(differing, "");
    // What both give: the wrong md5 and the cut file are not in place, the later of two names wins.
    EXPECT_EQ(here.unfinished, 2);
    EXPECT_EQ(here.disk[(cwd / "demo/same.wav").string()], "second");
    EXPECT_EQ(here.disk[(cwd / "demo/resumed.wav").string()], "abcdef");
    // Uses count, because indexing the map would insert an empty entry for a missing path.
    EXPECT_EQ(here.disk.count((cwd / "demo/s7.wav").string()), 0U);
    EXPECT_EQ(here.disk[(cwd / "demo/twice.wav").string()], near_limit);
    // The first copy had to be counted as in place before the second announcement was judged, even
    // if a lane was still writing it; otherwise "again" would have replaced it.
    EXPECT_NE(here.out.find("未请求的文件，不写入：/s/demo/twice.wav"), std::string::npos);
}

// Gives each parameterised test two instances, with false named Here and true named OnLanes, so a
// failure tells which way of writing broke.
INSTANTIATE_TEST_SUITE_P(Writers, FilePullReceiver, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "OnLanes" : "Here"; });

}  // namespace
}  // namespace ds::sync
