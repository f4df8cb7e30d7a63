// ds-platform against hostile clients: each row is one request or WebSocket exchange with the
// answer it must get; after every row the platform still answers, and nothing appeared
// outside its data directory.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "support/http_client.h"
#include "support/platform_fixture.h"
#include "support/wrong_credential.h"
#include "support/ws_test_client.h"

namespace ds::test {
namespace {

using util::Json;
using Headers = std::map<std::string, std::string>;

// One message for the client to send. `binary` chooses between a WebSocket binary and text frame;
// `data` may hold NUL bytes, since a std::string carries its own length.
struct Frame {
    bool binary = false;
    std::string data;
};
// With `bytes`, this keeps the table readable: `text(...)` carries JSON or a command and
// `bytes("abc")` carries file content.
Frame text(std::string data) { return {false, std::move(data)}; }
Frame bytes(std::string data) { return {true, std::move(data)}; }

// Rows are filled in by position, so the order of the members matters and a new one belongs at the
// end with a default. HTTP rows leave `frames` as `{}`; WS rows leave `body` empty and write -1
// for `code` just to reach `replies`. The WS branch of the loop ignores `body`, `code` and `data`;
// the HTTP branch ignores `frames` and `replies`.
struct Row {
    // Printed through SCOPED_TRACE when a check fails, which makes it the way to find the row.
    std::string what;
    // "GET", "POST", ... for HTTP; "WS" for an upgrade on the transfer port followed by `frames`.
    std::string method;
    std::string path;  // from the host root, with query
    // Sent exactly as given. An empty map means a request with no credential, which the rows
    // expect to end in 401.
    Headers headers;
    std::string body;
    // Sent only when the upgrade gives 101; a refused upgrade never gets this far.
    std::vector<Frame> frames;
    int status;  // HTTP status, or the upgrade's status
    // HTTP: the envelope's code (-1: not an envelope). WS: the frames received until the
    // close ("close:<code>"), a cut ("ended") or BATCH_COMPLETE.
    int code = -1;
    // Compared as a whole and in order, so one additional frame fails the row as much as a missing
    // one.
    std::vector<std::string> replies = {};
    std::string data = "";  // HTTP: the envelope's data as JSON text ("": not checked)
    // How far the platform's peak memory may grow while it answers: no row is read whole,
    // copied or logged whole.
    long max_growth_mib = 32;
};

// Builds the frame that announces a file. The size is fixed at 3 to agree with the `bytes("abc")`
// that some rows send next, so the size is not what gets those rows refused. Names and digests
// pass through the JSON writer, which escapes a NUL or line break; the frame stays valid JSON and
// the odd character reaches the platform's own checks after parsing.
std::string md5_file_attr_start(const std::string& event, const std::string& name, const std::string& md5) {
    return Json{{"type", "start"}, {"event", event}, {"fileAttr", {{"name", name}, {"md5", md5}, {"size", 3}}}}.dump();
}

// Every frame received until the connection closes, is cut, or a batch completes.
std::vector<std::string> exchange(WsTestClient& ws, const std::vector<Frame>& frames) {
    // All frames go out before the first answer is read, so a row cannot react to a reply. Rows
    // that are refused at their first frame still send the rest.
    for (const auto& f : frames) f.binary ? ws.send_binary(f.data) : ws.send_text(f.data);
    std::vector<std::string> seen;
    for (;;) {
        // The wait of 3000 ms applies to each frame, not to the whole exchange.
        WsFrame f = ws.receive(3000);
        // Only the code is kept, so the rows do not depend on the wording of the reason. Sending
        // the same code back completes the closing handshake from this side.
        if (f.kind == WsFrame::Close) {
            seen.push_back("close:" + std::to_string(f.code));
            ws.send_close(f.code, "");
            break;
        }
        // A connection that ends without a close frame counts as an answer only if the row sent
        // something. With no frames the result stays empty, which matches the default `replies`.
        if (f.kind == WsFrame::Ended) {
            if (!frames.empty()) seen.push_back("ended");
            break;
        }
        // Binary payloads are recorded by length alone: three bytes become "bytes:3". Text is
        // recorded word for word.
        seen.push_back(f.kind == WsFrame::Binary ? "bytes:" + std::to_string(f.payload.size()) : f.payload);
        // A finished batch need not be followed by a close, so without this stop the loop would go
        // on waiting for another frame.
        if (f.payload == "BATCH_COMPLETE") break;
    }
    return seen;
}

// Reads the peak resident memory that Linux reports for a process. The text after the six
// characters of "VmHWM:" is blanks, a number and a unit; `stol` skips the blanks and stops at the
// unit, so the result is in KiB.
long peak_rss_kib(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    // Reached when the process has gone or the line is absent. The main loop asserts that the
    // platform answers before it takes a difference, so a dead process is reported there first.
    return -1;
}

// Names directly inside `dir`, without descending. Returning a set makes two listings comparable
// whatever order the file system gives them in.
std::set<std::string> entries(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

// One platform serves all rows, so whatever a row leaves behind is still there for the next. Most
// checks are EXPECTs, which lets the later rows run after a mismatch; only a platform that no
// longer answers stops the loop.
TEST(PlatformHostile, RefusesWithoutWritingOutsideOrDying) {
    PlatformFixture platform;
    const std::string me = PlatformFixture::login_name();
    const Headers auth = platform.auth_headers();
    // The credential is valid, so these rows get past the 401 check. They name bob in `userName`
    // and are refused for his rights: 403 at the upgrade, or a close with 1008 once a frame names
    // the dataset.
    const Headers bob = {{"Authorization", platform.credential()}};  // bob has no rights at all
    const std::string root = platform.root().string();
    // Dataset and source version are sound here, which leaves the headers or the frames of a row
    // as the cause of its refusal.
    const std::string push = "/ds/datasync/version/file/push?userName=" + me + "&dsId=1000001&dsSourceVersion=v1.0.1";
    const std::string pull = "/ds/datasync/version/file/pull?userName=" + me + "&dsId=1000001&version=v1.0.1";
    // Pull requests name files by their absolute path on the platform. The NUL row puts a path to
    // another file behind this real one.
    const std::string a_wav = (platform.storage_root() / "norvane_phy_public_demo/raws/sample/a.wav").string();
    // Well formed, with 32 hexadecimal digits, so that rows using it turn on the file name or the
    // event and not on the shape of the digest.
    const std::string good_md5 = "0cc175b9c0f1b6a831c399e269772661";
    // The brackets balance, which makes this 400,000-byte text valid JSON: a parser can object to
    // its depth but not to its syntax.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    // 64 MiB is twice the default growth limit of a row, so a platform that held even one such
    // body in memory would exceed the 32 MiB allowed.
    const std::string big(64U << 20, 'x');

    // Some values are picked to pass a simpler check. The climbing md5 has exactly 32 characters,
    // so its length looks right. The 300-character event name exceeds the 123 bytes a close reason
    // can hold. Page 2305843009213693953 is 2^61 + 1: the page before it is 2^61, and that times a
    // page size divisible by 8 is 0 in 64-bit arithmetic, the offset of page 1. The row expects
    // empty data instead of that first page.
    const std::vector<Row> rows = {
        // Paths formed from what a client sends.
        {"md5 that climbs out of the data directory, cut by a NUL",
         "WS",
         push,
         auth,
         "",
         {text(md5_file_attr_start("raw_data_add", "sample/x.wav", std::string("../../../../escape-md5") + '\0')),
          bytes("abc"), text(Json{{"type", "end"}, {"event", "raw_data_add"}}.dump())},
         101,
         -1,
         {"close:1011"}},
        {"md5 of 32 characters that climbs out",
         "WS",
         push,
         auth,
         "",
         {text(md5_file_attr_start("raw_data_add", "sample/x.wav", "../../../../escape-md5-012345678"))},
         101,
         -1,
         {"close:1011"}},
        {"raw file name that climbs out",
         "WS",
         push,
         auth,
         "",
         {text(md5_file_attr_start("raw_data_add", "../../../../escape-name", good_md5)), bytes("abc"),
          text(Json{{"type", "end"}, {"event", "raw_data_add"}}.dump())},
         101,
         -1,
         {"close:1011"}},
        {"extra file name that climbs out",
         "WS",
         push,
         auth,
         "",
         {text(md5_file_attr_start("extra_data_add", "../../../../../escape-extra", good_md5)), bytes("abc"),
          text(Json{{"type", "end"}, {"event", "extra_data_add"}}.dump())},
         101,
         -1,
         {"close:1011"}},
        {"absolute raw file name",
         "WS",
         push,
         auth,
         "",
         {text(md5_file_attr_start("raw_data_add", root + "/escape-absolute", good_md5))},
         101,
         -1,
         {"close:1011"}},
        {"raw file name with a line break",
         "WS",
         push,
         auth,
         "",
         {text(md5_file_attr_start("raw_data_add", "sample/a\nb.wav", good_md5))},
         101,
         -1,
         {"close:1011"}},
        {"md5 of the wrong JSON type",
         "WS",
         push,
         auth,
         "",
         {text(
             Json{{"type", "start"}, {"event", "raw_data_add"}, {"fileAttr", {{"name", "x.wav"}, {"md5", 5}}}}.dump())},
         101,
         -1,
         {"close:1011"}},
        {"event name longer than a close reason can carry",
         "WS",
         push,
         auth,
         "",
         {text(md5_file_attr_start(std::string(300, 'e'), "sample/x.wav", good_md5))},
         101,
         -1,
         {"close:1011"}},
        {"sample file name that climbs out, kept for the release",
         "WS",
         "/ds/management/version/push?userName=" + me +
             "&dsName=norvane_phy_public_demo&comment=&dsSourceVersion=v1.0.1&syncId=1&dsId=1000001",
         auth,
         "",
         {text(Json{{"requestId", "r1"},
                    {"type", "processing"},
                    {"event", "raw_ann_add"},
                    {"sampleOperation", true},
                    {"valueList",
                     {{{"rawDataName", "../../escape-sample"},
                       {"sampleId", "s9"},
                       {"segId", ""},
                       {"annotationType", "COMMON"},
                       {"annotation", Json::object()}}}}}
                   .dump())},
         101,
         -1,
         {"close:1011"}},
        {"pulled name with a NUL inside the dataset",
         "WS",
         pull,
         auth,
         "",
         {text("BATCH_DOWNLOAD:" +
               Json::array({{{"name", a_wav + '\0' + "../../../platform.db"}, {"size", 0}}}).dump())},
         101,
         -1,
         {"ACK_BATCH_DOWNLOAD:1", "BATCH_COMPLETE"}},
        {"dataset name with a line break",
         "POST",
         "/ds/management/dataset/create",
         auth,
         Json{{"dsName", "norvane_phy_a\nb"}, {"dsType", "phy"}, {"domain", "speech"}}.dump(),
         {},
         200,
         1},
        {"brackets inside a text are no nesting",
         "POST",
         "/ds/management/rawData/exists2",
         auth,
         Json{{"dsId", "1000001"}, {"sourceVersion", "v1.0.0"}, {"rawDataNameList", {std::string(1000, '[')}}}.dump(),
         {},
         200,
         0},
        {"clone listing of a version that climbs out",
         "GET",
         "/ds/management/dataset/cloneFileNum?dsId=1000001&version=%2E%2E%2F%2E%2E",
         auth,
         "",
         {},
         200,
         1},

        // Credentials and rights on the WebSocket endpoints.
        {"pull of a non-public dataset without any header",
         "WS",
         "/ds/datasync/version/file/pull?userName=alice&dsId=1000002&version=v1.0.0",
         {},
         "",
         {},
         401},
        {"push without any header", "WS", push, {}, "", {}, 401},
        {"push with a wrong credential",
         "WS",
         push,
         {{"Authorization", wrong_credential(platform.credential())}},
         "",
         {},
         401},
        {"version push by a user without rights",
         "WS",
         "/ds/management/version/push?userName=bob&dsName=norvane_phy_public_demo&comment=&dsSourceVersion=v1.0.1"
         "&syncId=1&dsId=1000001",
         bob,
         "",
         {},
         403},
        {"file push by a user without rights",
         "WS",
         "/ds/datasync/version/file/push?userName=bob&dsId=1000001&dsSourceVersion=v1.0.1",
         bob,
         "",
         {},
         403},
        {"pull of a non-public dataset by a user outside its group",
         "WS",
         "/ds/datasync/version/file/pull?userName=" + me + "&dsId=1000002&version=v1.0.0",
         auth,
         "",
         {},
         403},
        {"batch update of a dataset the user may not write",
         "WS",
         "/ds/management/batchUpdate?userName=bob&comment=x&syncId=1&dsSourceVersion=NON&dsId=NON",
         bob,
         "",
         {text(Json{{"type", "init"}, {"dsIds", {"1000001"}}}.dump())},
         101,
         -1,
         {"close:1008"}},
        {"external pull without an API key",
         "WS",
         "/ds/external/version/file/pull?userName=" + me + "&dsId=1000002&version=v1.0.0",
         {},
         "",
         {},
         401},
        {"external pull with an unknown API key",
         "WS",
         "/ds/external/version/file/pull?userName=" + me + "&dsId=1000002&version=v1.0.0",
         {{"apikey", "nope"}},
         "",
         {},
         401},
        {"external push naming another user than the key's",
         "WS",
         "/ds/external/version/file/push?userName=alice&dsId=1000001&dsSourceVersion=v1.0.1",
         {{"apikey", platform.api_key()}},
         "",
         {},
         403},

        // Bodies and frames that used to end the process.
        {"200,000 nested brackets in a JSON body", "POST", "/ds/management/rawData/exists2", auth, deep, {}, 200, 400},
        {"200,000 nested brackets in a frame", "WS", push, auth, "", {text(deep)}, 101, -1, {"close:1007"}},
        {"200,000 nested brackets in a pull request",
         "WS",
         pull,
         auth,
         "",
         {text("BATCH_DOWNLOAD:" + deep)},
         101,
         -1,
         {"close:1007"}},
        {"pull task whose size is text",
         "WS",
         pull,
         auth,
         "",
         {text("BATCH_DOWNLOAD:" + Json::array({{{"name", a_wav}, {"size", "1"}}}).dump())},
         101,
         -1,
         {"close:1003"}},
        {"fault request with a count that is text",
         "POST",
         "/__fault",
         {},
         Json{{"route", "/x"}, {"count", "2"}}.dump(),
         {},
         400},

        // Paging numbers.
        {"page number beyond any integer",
         "GET",
         "/ds/management/dataset/cloneFilePath?dsId=1000001&version=v1.0.1&page=99999999999999999999",
         auth,
         "",
         {},
         200,
         400},
        {"page number whose offset wraps around to the first page",
         "GET",
         "/ds/management/dataset/cloneFilePath?dsId=1000001&version=v1.0.1&page=2305843009213693953",
         auth,
         "",
         {},
         200,
         0,
         {},
         "{}"},
        {"page zero",
         "GET",
         "/ds/management/dataset/cloneFilePath?dsId=1000001&version=v1.0.1&page=0",
         auth,
         "",
         {},
         200,
         400},
        {"page with trailing text",
         "GET",
         "/ds/management/dataset/cloneFilePath?dsId=1000001&version=v1.0.1&page=1x",
         auth,
         "",
         {},
         200,
         400},

        // Large bodies: judged on the header, never read beyond the route's limit.
        {"64 MiB to an unknown route", "POST", "/ds/management/no/such/route", auth, big, {}, 404},
        {"64 MiB to a JSON route", "POST", "/ds/management/rawData/exists2", auth, big, {}, 413},
        {"64 MiB without a credential", "POST", "/ds/management/rawData/exists2", {}, big, {}, 401},
        // Without a declared length the body is read up to the route's 8 MiB before it is refused
        // (sanitizer builds multiply what that costs).
        {"64 MiB chunked to a JSON route",
         "POST",
         "/ds/management/rawData/exists2",
         {{"Authorization", platform.credential()}, {"Transfer-Encoding", "chunked"}},
         big,
         {},
         413,
         -1,
         {},
         "",
         128},
    };

    // HTTP rows go to port 18001, WS rows to 18004. Row paths start at the host root, so one base
    // fits all of them.
    const std::string base = "http://" + platform.host() + ":18001";
    // Taken once, before the first row. A stray file therefore fails the row that made it and
    // every later one; the first failing trace names the culprit.
    const auto outside = entries(platform.root());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The peak never falls during the life of the process, so it is read anew for each row. A
        // row is charged only for what it adds above the highest level reached before it.
        const long peak_before = peak_rss_kib(platform.platform_pid());
        if (row.method == "WS") {
            // The upgrade happens on construction, and `status()` then tells how it was answered.
            WsTestClient ws(platform.host(), 18004, row.path, row.headers);
            EXPECT_EQ(ws.status(), row.status);
            if (ws.status() == 101) {
                EXPECT_EQ(exchange(ws, row.frames), row.replies);
            }
        } else {
            // The limit of 30000 ms leaves room for the 64 MiB bodies.
            auto reply = http_call(row.method, base + row.path, row.headers, row.body, 30000);
            EXPECT_EQ(reply.status, row.status) << reply.body << reply.error;
            // Rows that keep -1 are judged by the HTTP status alone, as with 401, 404 and 413.
            if (row.code >= 0) {
                // Parsing with exceptions off gives a discarded value for text that is not JSON.
                // It is replaced by an empty object because `value()` throws on anything else;
                // `code` then reads as null, and the row fails with the body printed instead of
                // ending the test.
                auto envelope = Json::parse(reply.body, nullptr, false);
                if (!envelope.is_object()) envelope = Json::object();
                EXPECT_EQ(envelope.value("code", Json()), row.code) << reply.body;
                if (!row.data.empty()) {
                    // The comparison is on compact JSON text. An empty object gives "{}", while an
                    // envelope without `data` gives "null", so the two are told apart.
                    EXPECT_EQ(envelope.value("data", Json()).dump(), row.data);
                }
            }
        }
        // Still alive, and nothing new beside the data directory.
        auto after = http_call("GET", platform.management_url() + "/dataset/getDsByDsId?dsId=1000001", auth);
        // An ASSERT, because once the platform is gone the remaining rows would only repeat the
        // same failure.
        ASSERT_EQ(after.status, 200) << "ds-platform stopped answering: " << after.error;
        EXPECT_EQ(entries(platform.root()), outside);
        // The peak is in KiB and the limit in MiB: 32 becomes 32768 KiB, and the 128 of the
        // chunked row becomes 131072.
        EXPECT_LT(peak_rss_kib(platform.platform_pid()) - peak_before, row.max_growth_mib * 1024);
    }

    // Several rows announce this name with a bad digest or an unknown event. None of them may have
    // left it in storage, not even as an empty file.
    EXPECT_FALSE(fs::exists(platform.storage_root() / "norvane_phy_public_demo/raws/sample/x.wav"));
    // Read after the loop, so the two checks below cover what all the rows caused to be logged.
    std::ifstream in(platform.data_dir() / "requests.jsonl");
    std::stringstream log;
    log << in.rdbuf();
    EXPECT_EQ(log.str().find(platform.credential()), std::string::npos) << "the credential never reaches the log";
    // The bound is 16,777,216 bytes, so a single 64 MiB body written out in full would break it.
    EXPECT_LT(log.str().size(), 16U << 20) << "the log keeps a bounded part of each body";
}

}  // namespace
}  // namespace ds::test
