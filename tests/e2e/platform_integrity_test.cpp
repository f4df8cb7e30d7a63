// ds-platform keeps its state whole under hostile requests and faults: each row sends a request
// (or a short exchange) to the real server, checks the answer, that the process still serves,
// and that storage and database are exactly as they were before the row.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "e2e/workspace_seed.h"
#include "support/http_client.h"
#include "support/platform_fixture.h"
#include "support/process_status.h"
#include "support/text_files.h"
#include "support/ws_test_client.h"
#include "util/md5.h"

namespace ds::test {
namespace {

using util::Json;

const char* kIntegName = "norvane_phy_integ";  // 9600001: v1.0.0 and a working version with an extra file
const char* kBuaName = "norvane_phy_bua";      // 9600002: released; samples a0, a1 and one very long value

// Adds four datasets to the default seed, each in the state that some row needs. 9600003 already
// has a working version (TEMP_VERSION), 9600004 has only a release, and the sample ids differ
// between datasets so that a sample can be offered to the wrong one.
Json integrity_seed() {
    Json seed = PlatformFixture::default_seed();
    Json integ = workspace_dataset(kIntegName, "9600001", "NON_PUBLIC", {"v1.0.0", "TEMP_VERSION"});
    // Paths are relative to the dataset's directory. The extra file sits under TEMP_VERSION
    // because a release has to move it to the new version's directory, which the last test checks.
    integ["files"] = {{"raws/sample/a.wav", {{"text", "0123456789"}}},
                      {"extras/TEMP_VERSION/notes.txt", {{"text", "extra"}}}};
    // The attribute starts out empty, so the `path` that the last test finds in the released
    // sample must have been put there by the release.
    integ["samples"] = {
        {"TEMP_VERSION", {{{"sample_id", "i1"}, {"name", "sample/a.wav"}, {"attribute", Json::object()}}}}};
    integ["sampleIds"] = {"i1"};
    Json bua = workspace_dataset(kBuaName, "9600002", "NON_PUBLIC", {"v1.0.0"});
    bua["sampleIds"] = {"a0", "a1"};
    // The search rows rest on these two texts. The one of a0 has 5 characters but 13 bytes in
    // UTF-8, so `^你好.{3}$` fits it only if the dot stands for a character. The one of a1 is 50,000
    // letters, which `^(a|b)*$` matches in full; a0 does not match that pattern, so the total is
    // 1.
    bua["samples"] = {{"v1.0.0",
                       {{{"sample_id", "a0"}, {"annotation", {{"text", "你好 世界"}}}},
                        {{"sample_id", "a1"}, {"annotation", {{"text", std::string(50000, 'a')}}}}}}};
    Json but = workspace_dataset("norvane_phy_but", "9600003", "NON_PUBLIC", {"v1.0.0", "TEMP_VERSION"});
    but["sampleIds"] = {"t0"};
    // Its sample b0 serves two rows: first as a stranger to 9600002, then as a proper sample of a
    // dataset that gets a working version too late. The second row really opens that version, so
    // the order of the two matters to anyone adding rows on 9600004.
    Json bub = workspace_dataset("norvane_phy_bub", "9600004", "NON_PUBLIC", {"v1.0.0"});
    bub["sampleIds"] = {"b0"};
    for (const auto& ds : {integ, bua, but, bub}) seed["datasets"].push_back(ds);
    return seed;
}

// Everything a request could have changed: every stored file with its digest, and the rows of
// the state tables.
std::string state_of(const PlatformFixture& platform) {
    // The result is one text, so two states compare with a plain `==` and a mismatch prints both
    // in full.
    std::ostringstream out;
    std::vector<std::string> files;
    // Only regular files are listed, each as its relative path and digest. Leftover partial
    // uploads count too if they lie under the storage root; an empty directory does not show.
    for (const auto& entry : fs::recursive_directory_iterator(platform.storage_root()))
        if (entry.is_regular_file())
            files.push_back(fs::relative(entry.path(), platform.storage_root()).string() + " " +
                            util::str_md5(read_text(entry.path())));
    // Directory iteration has no defined order, so without sorting two equal states could give
    // different texts.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) out << f << "\n";
    // Ordering by rowid keeps the dump stable between calls. A table that requests can change has
    // to be added here before the rows can notice a change in it.
    for (const char* table : {"versions", "raw_data", "samples", "dataset_annotations", "partial_uploads",
                              "batch_update_values", "sample_sources"})
        out << table << ": " << platform.query(std::string("SELECT * FROM ") + table + " ORDER BY rowid").dump()
            << "\n";
    return out.str();
}

// JSON answers in one plain form (no blanks, characters unescaped), other text as it is.
std::string plain(const std::string& text) {
    // Lets the rows search for fragments such as `"totalSize":1` however the platform spaces its
    // JSON. Text that does not parse comes back unchanged, because exceptions are off and the
    // discarded value is recognised.
    Json parsed = Json::parse(text, nullptr, false);
    return parsed.is_discarded() ? text : parsed.dump();
}

// What a WebSocket exchange answered: text frames, then the close (or the cut).
std::string answers(WsTestClient& ws, int timeout_ms = 3000) {
    // Gathers one line per frame until the connection ends. A clean end without any message is
    // exactly "close:1000:\n": code, then an empty reason. Binary frames add nothing to the
    // result. The timeout applies to each `receive`, so a long exchange may take several times as
    // long.
    std::string out;
    for (;;) {
        WsFrame f = ws.receive(timeout_ms);
        if (f.kind == WsFrame::Text) out += "text:" + plain(f.payload) + "\n";
        if (f.kind == WsFrame::Close) return out + "close:" + std::to_string(f.code) + ":" + f.payload + "\n";
        if (f.kind == WsFrame::Ended) return out + "ended\n";
    }
}

// GoogleTest builds a new fixture object for each TEST_F, so each test starts its own platform on
// fresh seed data; the rows inside one test share it.
class PlatformIntegrity : public ::testing::Test {
public:  // the rows below call these
    // Must stay declared ahead of `pid`: members are initialised in this order, and the process
    // can be looked up only once the platform runs.
    PlatformFixture platform{integrity_seed()};
    // Looked up by the binary together with this fixture's data directory, which tells it from
    // another platform running on the same machine. It stays fixed for the whole test as the
    // reference for `platform_serves`.
    const int pid = find_process(DS_PLATFORM_BINARY, platform.data_dir().string());
    std::string before;

    // The state a row must leave behind: taken before each row, or later by the row itself
    // when its own set-up changes the state on purpose.
    void mark() { before = state_of(platform); }

    // `query` is appended as it stands, without escaping, so callers must pass text that is
    // already fit for a URL.
    std::string ws_path(const std::string& endpoint, const std::string& query) const {
        return "/ds/management" + endpoint + "?userName=" + PlatformFixture::login_name() + "&" + query;
    }
    // No dataset is named in the query; the ids follow in the `init` frame that `batch_init`
    // sends.
    std::string batch_update_path() const {
        return ws_path("/batchUpdate", "comment=c&syncId=1&dsSourceVersion=NON&dsId=NON");
    }
    // For connections to port 18004. The rows vary what they send in the frames, not this path.
    std::string file_push_path(const std::string& ds_id) const {
        return "/ds/datasync/version/file/push?userName=" + PlatformFixture::login_name() + "&dsId=" + ds_id +
               "&dsSourceVersion=v1.0.0&syncId=1";
    }
    // Status and body are joined into one text such as `200 {"code":0}`, so a row can check both
    // with fragments.
    std::string post(const std::string& url, const Json& body) const {
        auto reply = http_call("POST", url, platform.auth_headers(), body.dump());
        return std::to_string(reply.status) + " " + plain(reply.body);
    }
    // Puts the pattern in a condition on the `text` annotation and leaves the other conditions
    // empty, so the pattern alone decides which samples are found. It travels as a JSON string,
    // hence backslashes as in `(a)\1` arrive intact.
    std::string search(const std::string& pattern) const {
        Json condition = {{"ds", {{"attribute", Json::object()}, {"annotation", Json::object()}}},
                          {"raw_data",
                           {{"sample_ids", ""},
                            {"attribute", Json::object()},
                            {"annotation", {{"text", {{"value", pattern}, {"match_mode", "MULTIPLE_REG"}}}}},
                            {"feature", Json::object()}}}};
        return post("http://" + platform.host() +
                        ":18001/search/searchByConditionForClient?org=norvane&domain=speech"
                        "&scrollId=0",
                    condition);
    }
    // An accepted batch-update record, ready for its datasets.
    void batch_init(WsTestClient& ws, const Json& ds_ids) {
        // An ASSERT returns only from this helper, not from the row that called it. The row then
        // goes on, and its fragments are reported missing as well.
        ASSERT_EQ(ws.status(), 101);
        ws.send_text(Json{{"type", "init"}, {"dsIds", ds_ids}}.dump());
        // The reply to `init` has to be taken off the connection here. Otherwise it would be the
        // first thing the caller reads, and the row that waits for the answer to its `start` would
        // get this one instead.
        WsFrame accepted = ws.receive();
        ASSERT_NE(accepted.payload.find("10001"), std::string::npos) << accepted.payload;
    }
    // Names the dataset for the values that follow. It has to go out before `batch_values`, whose
    // frame carries no dataset id of its own.
    static std::string batch_start(const std::string& ds_id) {
        return Json{{"requestId", "r1"}, {"type", "start"}, {"event", "raw_ann_update"}, {"dsId", ds_id}}.dump();
    }
    // The sample is given by id alone, with an empty raw-data name, so a row can offer any
    // dataset's sample to the dataset named at the start.
    static std::string batch_values(const std::string& sample_id) {
        Json value = {{"rawDataName", ""},
                      {"sampleId", sample_id},
                      {"segId", ""},
                      {"annotationType", "COMMON"},
                      {"annotation", {{"text", "改"}}}};
        return Json{{"requestId", "r2"},
                    {"type", "processing"},
                    {"event", "raw_ann_update"},
                    {"sampleOperation", true},
                    {"valueList", {value}}}
            .dump();
    }
    // Digest and size are computed from the full `content`, whatever bytes the row sends
    // afterwards; rows create a mismatch by sending something else. `uploaded` is the count of
    // bytes the client takes to be stored already: with 10 bytes of content and `uploaded` 5, the
    // caller continues with `content.substr(5)`.
    static std::string file_start(const std::string& name, const std::string& content, long long uploaded = 0) {
        return Json{
            {"type", "start"},
            {"event", "raw_data_add"},
            {"fileAttr",
             {{"name", name}, {"md5", util::str_md5(content)}, {"size", content.size()}, {"uploaded", uploaded}}}}
            .dump();
    }
    // What the existence check reports for a file: "exist=<bool> uploaded=<n>".
    std::string existence(const std::string& name, const std::string& content) const {
        // Asks about the working version of 9600001, so it is of use only after pushes to that
        // dataset. The digest is sent along with the name because the answer concerns this very
        // content.
        Json body = {{"dsId", "9600001"},
                     {"sourceVersion", "TEMP_VERSION"},
                     {"rawDataNameList", {{{"name", name}, {"md5", util::str_md5(content)}}}}};
        auto reply =
            http_call("POST", platform.management_url() + "/rawData/exists/file", platform.auth_headers(), body.dump());
        // One name was asked for, so the first item is the answer. Keeping both values in one text
        // lets a row append it to its close line.
        Json item = Json::parse(reply.body)["data"][0];
        return "exist=" + item["exist"].dump() + " uploaded=" + item["uploaded"].dump();
    }
    bool platform_serves() const {
        auto probe = http_call("GET", "http://" + platform.host() + ":18001/common/healthz");
        // A healthy answer is not enough: a process that died and was started again would answer
        // too, but under another pid.
        return find_process(DS_PLATFORM_BINARY, platform.data_dir().string()) == pid && probe.status == 200;
    }
};

struct Row {
    const char* name;
    // A std::function and not a plain pointer, since some of the lambdas capture `content`.
    std::function<std::string(PlatformIntegrity&)> run;  // returns what the platform answered
    // Each fragment must occur somewhere in the answer; their order is not checked, and other text
    // around them is allowed.
    std::vector<std::string> answer_has;
};

TEST_F(PlatformIntegrity, HostileAndFaultRowsLeaveStateAsItWas) {
    // Without a real pid the comparison in `platform_serves` would prove nothing.
    ASSERT_GT(pid, 0);
    // Ten bytes that several rows announce and then send altered. The lambdas hold it by
    // reference, so it has to outlive `rows`.
    const std::string content = "0123456789";
    const std::vector<Row> rows = {
        {"batch update: a dataset on its working version, named at start only",
         [](PlatformIntegrity& t) {
             WsTestClient ws(t.platform.host(), 18001, t.batch_update_path(), t.platform.auth_headers());
             t.batch_init(ws, {"9600002"});
             // Only 9600002 was announced in `init`. The reason expected is about that list,
             // although 9600003 would also be unfit because of its working version.
             ws.send_text(batch_start("9600003"));
             ws.send_text(batch_values("t0"));
             return answers(ws);
         },
         {"close:1011:处理失败:数据集不在本次批量更新中:9600003"}},
        {"batch update: a sample of another dataset",
         [](PlatformIntegrity& t) {
             WsTestClient ws(t.platform.host(), 18001, t.batch_update_path(), t.platform.auth_headers());
             t.batch_init(ws, {"9600002"});
             ws.send_text(batch_start("9600002"));
             // b0 is a real sample, but of 9600004, so its mere existence must not be enough.
             ws.send_text(batch_values("b0"));
             return answers(ws);
         },
         {"close:1011:处理失败:样本不属于数据集9600002:b0"}},
        {"batch update: a dataset that got a working version after its start",
         [](PlatformIntegrity& t) {
             WsTestClient ws(t.platform.host(), 18001, t.batch_update_path(), t.platform.auth_headers());
             t.batch_init(ws, {"9600004"});
             ws.send_text(batch_start("9600004"));
             // Waiting for this answer fixes the order: the start is accepted while 9600004 has no
             // working version, and only then does the push create one. Otherwise the row could be
             // refused at its start and test something else.
             WsFrame ack = ws.receive();
             // A push opens the working version of the same dataset meanwhile.
             WsTestClient push(t.platform.host(), 18001,
                               t.ws_path("/version/push", std::string("dsName=") + "norvane_phy_bub" +
                                                              "&comment=&dsSourceVersion=v1.0.0&syncId=2&dsId=9600004"),
                               t.platform.auth_headers());
             // The push connection has to stay open beside `ws`, as both belong to the situation
             // under test.
             push.send_text(Json{{"type", "init"}, {"pushAllEvents", Json::array()}, {"source", nullptr}}.dump());
             // The version appears some time after the frame is sent, so the table is polled up to
             // 200 times at 10 ms, about two seconds. If it never appears the row goes on, and its
             // missing fragments show it.
             for (int i = 0; i < 200 && t.platform
                                            .query("SELECT 1 FROM versions WHERE ds_id = '9600004' AND "
                                                   "version = 'TEMP_VERSION'")
                                            .empty();
                  ++i)
                 std::this_thread::sleep_for(std::chrono::milliseconds(10));
             // The new version is this row's own doing. Marking here makes it part of the expected
             // state, so that only the refused value is held against the platform.
             t.mark();
             ws.send_text(batch_values("b0"));
             std::string answer = answers(ws);
             return "ack:" + plain(ack.payload) + "\n" + answer;
         },
         {"ack:{\"code\":0", "\"code\":11004", "close:1011:数据集最新版本为临时版本，不可以批量更新:9600004"}},
        {"file push: bytes that are not the announced md5",
         [&content](PlatformIntegrity& t) {
             WsTestClient ws(t.platform.host(), 18004, t.file_push_path("9600001"), t.platform.auth_headers());
             ws.send_text(file_start("v/x.wav", content));
             // As long as the announced content and different only in its last digit: the size
             // check passes, and only the digest can reveal it.
             ws.send_binary("0123456780");
             ws.send_text(Json{{"type", "end"}, {"event", "raw_data_add"}}.dump());
             std::string answer = answers(ws);
             // Asks after the refusal whether anything was kept. `uploaded=0` means that a later
             // try starts from the first byte and does not build on the bad ones.
             return answer + t.existence("v/x.wav", content);
         },
         {"close:1011:文件校验失败,md5不一致:v/x.wav", "exist=false uploaded=0"}},
        {"file push: more bytes than announced",
         [&content](PlatformIntegrity& t) {
             WsTestClient ws(t.platform.host(), 18004, t.file_push_path("9600001"), t.platform.auth_headers());
             ws.send_text(file_start("v/x.wav", content));
             // 14 bytes against 10 announced. No `end` frame follows, so the close has to come
             // from the bytes themselves.
             ws.send_binary(content + "tail");
             std::string answer = answers(ws);
             return answer + t.existence("v/x.wav", content);
         },
         {"close:1011:文件大小不一致:v/x.wav", "exist=false uploaded=0"}},
        {"file push: a resumed upload whose earlier bytes were wrong",
         [&content](PlatformIntegrity& t) {
             {
                 // The inner block destroys this connection before the second one is opened, which
                 // makes the second a resumption and not a parallel upload.
                 WsTestClient cut(t.platform.host(), 18004, t.file_push_path("9600001"), t.platform.auth_headers());
                 cut.send_text(file_start("v/y.wav", content));
                 cut.send_binary("XXXXX");
                 cut.send_text(Json{{"type", "finish"}}.dump());  // after the bytes: they are on disk
                 // The answer itself is of no interest; reading until the connection ends makes
                 // sure the platform is done with it before its count is asked for.
                 answers(cut);
             }
             // Must give `uploaded=5`. Without a stored part, the second connection would have
             // nothing to resume.
             std::string partial = t.existence("v/y.wav", content);
             WsTestClient ws(t.platform.host(), 18004, t.file_push_path("9600001"), t.platform.auth_headers());
             ws.send_text(file_start("v/y.wav", content, 5));
             // Together with the stored part the file is "XXXXX56789": ten bytes, as announced,
             // but with the wrong digest. The platform has to digest the whole file and not just
             // what this connection sent.
             ws.send_binary(content.substr(5));
             ws.send_text(Json{{"type", "end"}, {"event", "raw_data_add"}}.dump());
             std::string answer = answers(ws);
             return "partial " + partial + "\n" + answer + t.existence("v/y.wav", content);
         },
         {"partial exist=false uploaded=5", "close:1011:文件校验失败,md5不一致:v/y.wav", "exist=false uploaded=0"}},
        {"file push: a refusal whose reason is longer than a close frame carries",
         [](PlatformIntegrity& t) {
             WsTestClient ws(t.platform.host(), 18004, t.file_push_path("9600001"), t.platform.auth_headers());
             std::string name = "../";
             // The character takes 3 bytes in UTF-8, so the name has 3 + 60 × 3 = 183 bytes, while
             // a close reason holds at most 123. The row looks only for the beginning of the
             // reason, which survives shortening.
             for (int i = 0; i < 60; ++i) name += "长";
             ws.send_text(file_start(name, "x"));
             return answers(ws);
         },
         {"close:1011:处理失败:非法的路径: ../长长长"}},
        {"version push: a raw-data name that would leave raws/",
         [](PlatformIntegrity& t) {
             WsTestClient ws(t.platform.host(), 18001,
                             t.ws_path("/version/push", std::string("dsName=") + kIntegName +
                                                            "&comment=&dsSourceVersion=v1.0.0&syncId=3&dsId=9600001"),
                             t.platform.auth_headers());
             // Sample i1 belongs to this dataset, so the raw-data name is the only thing to object
             // to.
             Json value = {{"rawDataName", "../../../etc/passwd"},
                           {"sampleId", "i1"},
                           {"segId", ""},
                           {"annotationType", "COMMON"},
                           {"annotation", Json::object()}};
             ws.send_text(Json{
                 {"requestId", "r1"},
                 {"type", "processing"},
                 {"event", "raw_ann_add"},
                 {"sampleOperation", true},
                 {"valueList",
                  {value}}}.dump());
             return answers(ws);
         },
         {"close:1011:处理失败:非法的路径: ../../../etc/passwd"}},
        {"release: a failure after the storage step",
         [](PlatformIntegrity& t) {
             // The release breaks off once its storage step is done. The state check after the row
             // therefore shows whether files already moved are put back, along with the version
             // rows.
             t.platform.inject_fault({{"route", "/version/release"}, {"fail_after", "storage"}});
             return t.post(t.platform.management_url() + "/version/release",
                           {{"dsId", "9600001"}, {"version", "v1.0.1"}, {"comment", "c"}});
         },
         {"200 ", "版本发布失败,数据集未改变:故障注入:存储步骤之后失败"}},
        {"search: a backreference",
         [](PlatformIntegrity& t) { return t.search("(a)\\1"); },
         {"200 ", "正则表达式不支持反向引用和环视断言"}},
        {"search: a lookahead",
         [](PlatformIntegrity& t) { return t.search("你好(?= 世界)"); },
         {"200 ", "正则表达式不支持反向引用和环视断言"}},
        {"search: an unbalanced pattern",
         [](PlatformIntegrity& t) { return t.search("(a"); },
         {"200 ", "正则表达式错误:(a "}},
        {"search: a 50,000-character value against a pattern that backtracks",
         [](PlatformIntegrity& t) { return t.search("^(a|b)*$"); },
         {"200 ", "\"totalSize\":1", "\"sample_id\":\"a1\""}},
        {"search: characters, not bytes",
         [](PlatformIntegrity& t) { return t.search("^你好.{3}$"); },
         {"200 ", "\"totalSize\":1", "\"sample_id\":\"a0\""}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Taken anew for each row, so an intended change by one row is not counted against the
        // next.
        mark();
        std::string answer = row.run(*this);
        // EXPECT lets all missing fragments of a row be reported, each with the full answer.
        for (const auto& fragment : row.answer_has) EXPECT_NE(answer.find(fragment), std::string::npos) << answer;
        EXPECT_TRUE(platform_serves());
        // `before` is read only now, after the row has run, which is what lets a row move the mark
        // by itself.
        EXPECT_EQ(state_of(platform), before);
    }
}

// Two pushes of one dataset may send the same file at the same time: each connection
// receives into its own file, both end well, and the stored file is the announced one.
TEST_F(PlatformIntegrity, TwoConnectionsSendingTheSameFileAtOnceBothEndWell) {
    // The two connections differ only in where they split the content.
    const std::string content = "0123456789";
    WsTestClient a(platform.host(), 18004, file_push_path("9600001"), platform.auth_headers());
    WsTestClient b(platform.host(), 18004, file_push_path("9600001"), platform.auth_headers());
    a.send_text(file_start("v/same.wav", content));
    // The parts are 4 and 7 bytes long, so if both went to one file it would hold 11 bytes, more
    // than the 10 announced, and at least one upload would be refused.
    a.send_binary(content.substr(0, 4));
    b.send_text(file_start("v/same.wav", content));
    b.send_binary(content.substr(0, 7));
    // Gives both first parts time to arrive, so the uploads overlap before either is completed.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (WsTestClient* ws : {&a, &b}) {
        // Each connection continues from its own split: `a` sends the last 6 bytes, `b` the last
        // 3.
        ws->send_binary(content.substr(ws == &a ? 4 : 7));
        ws->send_text(Json{{"type", "end"}, {"event", "raw_data_add"}}.dump());
        ws->send_text(Json{{"type", "finish"}}.dump());
    }
    // The whole text is compared, so an error message ahead of a normal close would fail this too.
    EXPECT_EQ(answers(a), "close:1000:\n");
    EXPECT_EQ(answers(b), "close:1000:\n");
    EXPECT_TRUE(platform_serves());
    EXPECT_EQ(read_text(platform.storage_root() / kIntegName / "raws/v/same.wav"), content);
    EXPECT_EQ(existence("v/same.wav", content), "exist=true uploaded=0");
    // The second upload to finish finds the file already in place, and its own partial file must
    // be gone all the same.
    EXPECT_TRUE(fs::is_empty(platform.storage_root() / kIntegName / ".partial"));
}

// Files are written on a worker of the connection, behind its frames: a client that reconnects
// once the platform has seen it go must find every byte it sent counted.
TEST_F(PlatformIntegrity, ACutUploadIsCountedWhenThePlatformHasSeenTheConnectionEnd) {
    // 24 MiB and 3 bytes are announced but only 20 MiB sent, so the upload is certain to be
    // incomplete when the connection goes.
    const std::string content = std::string(24U << 20, 'x') + "end";
    const std::size_t sent = 20U << 20;
    {
        WsTestClient ws(platform.host(), 18004, file_push_path("9600001"), platform.auth_headers());
        ASSERT_EQ(ws.status(), 101);
        ws.send_text(file_start("v/cut.wav", content));
        // Five frames of 4 MiB each, sent without a pause, so that writing may still be under way
        // when the connection ends.
        for (std::size_t at = 0; at < sent; at += 4U << 20) ws.send_binary(content.substr(at, 4U << 20));
        // Neither `end` nor `finish` was sent: the platform learns of the end from the connection
        // alone.
        ws.disconnect();
    }
    bool ended = false;
    // The short sleep of 2 ms matters: the count has to be asked for as soon as the close is
    // logged, before a late write could catch up unnoticed. 500 rounds bound the wait.
    for (int i = 0; i < 500 && !ended; ++i) {
        // Only an incoming close on the file-push path counts. This test opens a single such
        // connection on its own platform, so the entry cannot belong to another.
        for (const auto& entry : platform.request_log())
            ended = ended || (entry.value("kind", "") == "ws" && entry.value("direction", "") == "in" &&
                              entry.value("type", "") == "close" &&
                              entry.value("path", "").find("/file/push") != std::string::npos);
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(ended);
    // The exact number is expected, 20,971,520. A smaller one would make a resuming client send
    // bytes again at the wrong offset.
    EXPECT_EQ(existence("v/cut.wav", content), "exist=false uploaded=" + std::to_string(sent));
}

TEST_F(PlatformIntegrity, AReleaseThatFailsPartWayChangesNothingAndTheNextOneSucceeds) {
    const fs::path ds = platform.storage_root() / kIntegName;
    mark();
    // Nothing clears the fault between the two releases, so the test relies on its applying to the
    // first request only.
    platform.inject_fault({{"route", "/version/release"}, {"fail_after", "storage"}});
    RunResult failed = platform.run_ds({"release", "-m", "第一次", "-v", "v1.0.1", "-n", kIntegName});
    EXPECT_EQ(failed.status, 1) << failed.out << failed.err;
    EXPECT_NE(failed.out.find("命令执行失败,错误：[版本发布失败,数据集未改变:故障注入:存储步骤之后失败]"),
              std::string::npos)
        << failed.out;
    // Compared before the second release, which changes the state on purpose.
    EXPECT_EQ(state_of(platform), before);

    // Uses the same version number again, so it also shows that the failed attempt did not leave
    // v1.0.1 taken.
    RunResult released = platform.run_ds({"release", "-m", "第二次", "-v", "v1.0.1", "-n", kIntegName});
    ASSERT_EQ(released.status, 0) << released.out << released.err;
    EXPECT_NE(released.out.find("已经申请发布，请在页面关注发布状态"), std::string::npos) << released.out;
    // Extra files change directory with the release: the content is under the new version, and the
    // working directory is gone.
    EXPECT_EQ(read_text(ds / "extras/v1.0.1/notes.txt"), "extra");
    EXPECT_FALSE(fs::exists(ds / "extras/TEMP_VERSION"));
    // The file is parsed as a single JSON value, which works because the version has one sample; a
    // second line would make the parse throw.
    Json sample = Json::parse(read_text(ds / "sample_files/v1.0.1/sample.jsonl"));
    EXPECT_EQ(sample["sample_id"], "i1");
    EXPECT_EQ(sample["attribute"]["path"], (ds / "raws/sample/a.wav").string());
    // The working version has become v1.0.1 and no row is left for it. The comment is the one of
    // the second command, so nothing of the first was kept.
    EXPECT_EQ(platform.query("SELECT version, comment FROM versions WHERE ds_id = '9600001' ORDER BY seq"),
              Json::parse(R"([{"version": "v1.0.0", "comment": "release v1.0.0"},
                              {"version": "v1.0.1", "comment": "第二次"}])"));
    // A release that builds its files under a name with a leading dot must have renamed or removed
    // them by now, for the failed attempt as well as the good one.
    for (const auto& entry : fs::directory_iterator(ds / "sample_files"))
        EXPECT_NE(entry.path().filename().string().front(), '.') << "no temporary tree is left: " << entry.path();
}

}  // namespace
}  // namespace ds::test
