// The server's WebSocket path: upgrade to a route's handler, frames both ways, closes with a
// reason, delayed sends, the frame log, the connection faults, and handlers that fail. Runs
// the real server code in-process with small routes, over a real loopback socket.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

#include "http_server.h"
#include "platform_app.h"
#include "state_schema.h"
#include "support/http_client.h"
#include "support/ws_test_client.h"

namespace ds::test {
namespace {

using namespace ds::platform;
namespace fs = std::filesystem;

// Shared between the server's side, where the handler writes it, and the test, which reads it; the
// mutex covers both fields. It is held by shared_ptr, so it outlives whichever handler wrote it.
struct Seen {
    std::mutex mutex;
    std::string binary;  // every binary byte handed to the handler
    // -1 means on_close has not run; 0 cannot serve for that, because a cut connection reports 0.
    int close_code = -1;
};

class EchoHandler : public WebSocketHandler {
public:
    EchoHandler(std::shared_ptr<WebSocketPeer> peer, std::shared_ptr<Seen> seen)
        : peer_(std::move(peer)), seen_(std::move(seen)) {}
    void on_open() override { peer_->send_text("hello"); }
    void on_text(std::string_view text) override {
        if (text == "close") {
            peer_->close(4000, "结束 reason");
        } else if (text == "later") {
            // The timer's callback owns a copy of the peer pointer and does not capture this, so
            // it stays valid even if the handler is destroyed within the 50 milliseconds.
            auto peer = peer_;
            peer_->post_after(std::chrono::milliseconds(50), [peer] { peer->send_text("later done"); });
        } else {
            peer_->send_text("echo:" + std::string(text));
        }
    }
    void on_binary(std::string_view bytes) override {
        std::lock_guard<std::mutex> lock(seen_->mutex);
        seen_->binary += bytes;
        peer_->send_binary(std::string(bytes));
    }
    void on_close(unsigned short code, const std::string&) override {
        std::lock_guard<std::mutex> lock(seen_->mutex);
        seen_->close_code = code;
    }

private:
    std::shared_ptr<WebSocketPeer> peer_;
    std::shared_ptr<Seen> seen_;
};

// A handler whose every way of failing must cost only its own connection.
class FailingHandler : public WebSocketHandler {
public:
    explicit FailingHandler(std::shared_ptr<WebSocketPeer> peer) : peer_(std::move(peer)) {}
    void on_text(std::string_view text) override {
        if (text == "throw") throw std::runtime_error("boom");
        if (text == "timer")
            peer_->post_after(std::chrono::milliseconds(1), [] { throw std::runtime_error("late boom"); });
        // The 300 one-byte letters alone pass the limit of a close reason, so the é never gets
        // through and the cut is at exactly 123.
        if (text == "long reason") peer_->close(4001, std::string(300, 'x') + "é");
        if (text == "wide reason") {
            // One byte and then 100 characters of three bytes make 301 bytes, so a limit of 123
            // falls inside a character: 1 + 3 * 40 is 121, and one more would be 124.
            std::string reason = "x";
            for (int i = 0; i < 100; ++i) reason += "错";  // three bytes each
            peer_->close(4002, reason);
        }
    }
    void on_binary(std::string_view) override { throw std::logic_error("no bytes here"); }
    void on_close(unsigned short, const std::string&) override {}

private:
    std::shared_ptr<WebSocketPeer> peer_;
};

const std::map<std::string, std::string> kCredential{{"Authorization", "in-process-credential"}};

class PlatformWebSocket : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("ds-ws-" + std::to_string(getpid()));
    // Takes the last two address parts from the low 16 bits of the process id, so parallel
    // processes can use the same fixed port on different loopback addresses: id 4660 is 18 * 256 +
    // 52 and gives 127.251.18.52.
    std::string host = "127.251." + std::to_string((getpid() >> 8) & 255) + "." + std::to_string(getpid() & 255);
    unsigned short port = 18001;
    std::shared_ptr<Seen> seen = std::make_shared<Seen>();
    std::unique_ptr<Database> db;
    std::unique_ptr<RequestLog> log;
    // Tests add faults after SetUp and expect the running server to act on them, so the context
    // has to refer to this object, not hold a copy.
    FaultInjector faults;
    VersionListings listings;
    std::unique_ptr<PlatformContext> ctx;
    Router router;
    std::unique_ptr<PlatformApp> app;
    std::unique_ptr<HttpServer> server;
    std::thread runner;

    void SetUp() override {
        // Clears what an earlier process with the same id may have left, so the request log starts
        // empty and log[0] is the test's own first entry.
        fs::remove_all(dir);
        fs::create_directories(dir);
        db = std::make_unique<Database>(dir / "platform.db");
        create_schema(*db);
        log = std::make_unique<RequestLog>(dir / "requests.jsonl");
        ctx = std::make_unique<PlatformContext>(PlatformContext{*db, *log, faults, listings, dir, dir / "storage",
                                                                kCredential.at("Authorization"), "d000"});
        router.add_websocket(Service::Management, "/echo",
                             [this](const HttpRequest&, const Caller&, std::shared_ptr<WebSocketPeer> peer) {
                                 return std::make_unique<EchoHandler>(std::move(peer), seen);
                             });
        router.add_websocket(Service::Management, "/failing",
                             [](const HttpRequest&, const Caller&, std::shared_ptr<WebSocketPeer> peer) {
                                 return std::make_unique<FailingHandler>(std::move(peer));
                             });
        // The return type is written out because a body that only throws would deduce void, which
        // does not convert to a handler pointer.
        router.add_websocket(
            Service::Management, "/failing-upgrade",
            [](const HttpRequest&, const Caller&, std::shared_ptr<WebSocketPeer>) -> std::unique_ptr<WebSocketHandler> {
                throw std::runtime_error("no handler");
            });
        router.add(Service::Management, "GET", "/failing",
                   [](const HttpRequest&, const Caller&) -> HttpResponse { throw std::runtime_error("disk gone"); });
        app = std::make_unique<PlatformApp>(*ctx, router);
        server = std::make_unique<HttpServer>(*app, host, std::vector<unsigned short>{port}, 2);
        // run() keeps its thread busy until stop() is called, so it gets one of its own and the
        // test acts as the client from this one.
        runner = std::thread([this] { server->run(); });
    }
    void TearDown() override {
        // stop() comes first so that run() returns and join() can finish; the directory goes only
        // after that, when the server thread no longer uses the log or the database.
        server->stop();
        runner.join();
        fs::remove_all(dir);
    }
    std::vector<util::Json> frames() {
        std::vector<util::Json> out;
        std::ifstream in(dir / "requests.jsonl");
        for (std::string line; std::getline(in, line);) out.push_back(util::Json::parse(line));
        return out;
    }
    // Waits for the server to run on_close, up to 200 tries of 10 milliseconds, about two seconds,
    // and gives -1 when no close came. The inner block releases the mutex before the sleep;
    // holding it would keep on_close from storing the code.
    int close_code() {
        for (int i = 0; i < 200; ++i) {
            {
                std::lock_guard<std::mutex> lock(seen->mutex);
                if (seen->close_code >= 0) return seen->close_code;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
};

TEST_F(PlatformWebSocket, FramesFlowBothWaysAndAreLogged) {
    WsTestClient ws(host, port, "/ds/datasync/echo?userName=u1&dsId=7", kCredential);
    ASSERT_EQ(ws.status(), 101);
    EXPECT_EQ(ws.receive().payload, "hello");
    ws.send_text("{\"requestId\": \"r1\"}");
    EXPECT_EQ(ws.receive().payload, "echo:{\"requestId\": \"r1\"}");
    std::string big(5 * 1024 * 1024, 'x');  // larger than one 4 MiB file frame
    ws.send_binary(big);
    auto back = ws.receive();
    EXPECT_EQ(back.kind, WsFrame::Binary);
    EXPECT_TRUE(back.payload == big) << "echoed " << back.payload.size() << " bytes";
    ws.send_text("later");
    EXPECT_EQ(ws.receive().payload, "later done");
    ws.send_text("close");
    auto closing = ws.receive();
    EXPECT_EQ(closing.kind, WsFrame::Close);
    EXPECT_EQ(closing.code, 4000);
    EXPECT_EQ(closing.payload, "结束 reason");
    // The client answers the close with the same code, and the wait for on_close below lets the
    // server take it in before the log is read.
    ws.send_close(4000, "");
    ws.disconnect();
    EXPECT_EQ(close_code(), 4000);

    auto log = frames();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0]["kind"], "ws_open");
    EXPECT_EQ(log[0]["path"], "/ds/datasync/echo?userName=u1&dsId=7");
    EXPECT_EQ(log[0]["status"], 101);
    EXPECT_EQ(log[0]["headers"]["Authorization"], "<valid>") << "the credential itself is never logged";
    bool saw_in_json = false, saw_big = false, saw_close = false;
    // A flag is set anew by each entry that matches, so the last match decides. That works because
    // the test sends one JSON frame and one binary frame and gets one close; the texts later and
    // close are not JSON.
    for (const auto& e : log) {
        if (e.value("direction", "") == "in" && e.contains("json")) saw_in_json = e["json"]["requestId"] == "r1";
        if (e.value("type", "") == "binary" && e["direction"] == "in") saw_big = e["size"] == big.size();
        if (e.value("type", "") == "close" && e["direction"] == "out") saw_close = e["reason"] == "结束 reason";
    }
    EXPECT_TRUE(saw_in_json && saw_big && saw_close);
}

TEST_F(PlatformWebSocket, UnknownEndpointsAreRefused) {
    WsTestClient ws(host, port, "/ds/management/nothing", kCredential);
    EXPECT_EQ(ws.status(), 404);
    // The echo route exists, so the missing credential is the only reason left to refuse.
    WsTestClient bare(host, port, "/ds/management/echo");
    EXPECT_EQ(bare.status(), 401) << "an upgrade without the credential is refused";
}

// Whatever a handler throws, in a frame, a timer or the upgrade, closes its own connection
// (1011 with the reason) or answers 500 with the envelope; the server goes on serving.
TEST_F(PlatformWebSocket, HandlerFailuresEndTheirConnectionNotTheServer) {
    struct Case {
        std::string frame;  // "" for a binary frame
        unsigned short code;
        std::string reason;
    } cases[] = {
        {"throw", 1011, "服务内部错误: boom"},
        {"timer", 1011, "服务内部错误: late boom"},
        {"", 1011, "服务内部错误: no bytes here"},
        {"long reason", 4001, std::string(123, 'x')},  // a close frame carries at most 123 bytes
        {"wide reason", 4002,
         [] {
             // 40 characters after the x make 121 bytes; the 41st would not fit whole, so the
             // reason ends before it and stays valid UTF-8.
             std::string r = "x";
             for (int i = 0; i < 40; ++i) r += "错";
             return r;
         }()},
    };
    // Each case opens a new connection, so its 101 also shows that the failure before it did not
    // stop the server.
    for (const auto& c : cases) {
        WsTestClient ws(host, port, "/ds/management/failing", kCredential);
        ASSERT_EQ(ws.status(), 101);
        if (c.frame.empty()) ws.send_binary("x");
        else ws.send_text(c.frame);
        WsFrame closing = ws.receive();
        EXPECT_EQ(closing.kind, WsFrame::Close) << c.frame;
        EXPECT_EQ(closing.code, c.code) << c.frame;
        EXPECT_EQ(closing.payload, c.reason) << c.frame;
    }
    // Here the function that makes the handler throws before the switch to WebSocket, so the
    // failure can still be an HTTP status.
    WsTestClient refused(host, port, "/ds/management/failing-upgrade", kCredential);
    EXPECT_EQ(refused.status(), 500);

    auto reply =
        http_call("GET", "http://" + host + ":" + std::to_string(port) + "/ds/management/failing", kCredential);
    EXPECT_EQ(reply.status, 500);
    auto envelope = util::Json::parse(reply.body, nullptr, false);
    ASSERT_TRUE(envelope.is_object()) << reply.body;
    EXPECT_EQ(envelope["code"], 500);
    EXPECT_EQ(envelope["msg"], "服务内部错误: disk gone");

    WsTestClient ws(host, port, "/ds/management/echo", kCredential);
    EXPECT_EQ(ws.receive().payload, "hello") << "the server still serves";
}

TEST_F(PlatformWebSocket, FaultsCloseWithAReasonOrCutAfterBytes) {
    // The limit counts the client's frames: "one" is echoed, and "two", the second, gets the close
    // instead of an echo.
    faults.add(FaultInjector::parse({{"route", "/echo"}, {"close_reason", "磁盘已满"}, {"close_after_frames", 2}}));
    {
        WsTestClient ws(host, port, "/ds/management/echo", kCredential);
        ASSERT_EQ(ws.receive().payload, "hello");
        ws.send_text("one");
        EXPECT_EQ(ws.receive().payload, "echo:one");
        ws.send_text("two");
        auto closing = ws.receive();
        EXPECT_EQ(closing.kind, WsFrame::Close);
        EXPECT_EQ(closing.payload, "磁盘已满");
    }
    close_code();
    // Of the seven bytes abcd uses four, so three of the six in the next frame are left, efg, and
    // the handler ends up with abcdefg.
    faults.add(FaultInjector::parse({{"route", "/echo"}, {"drop_after_bytes", 7}}));
    WsTestClient ws(host, port, "/ds/management/echo", kCredential);
    ASSERT_EQ(ws.receive().payload, "hello");
    ws.send_binary("abcd");
    EXPECT_EQ(ws.receive().payload, "abcd");
    ws.send_binary("efghij");
    WsFrame next = ws.receive();
    while (next.kind == WsFrame::Binary) next = ws.receive();  // the echo of the partial frame may come first
    EXPECT_EQ(next.kind, WsFrame::Ended);
    close_code();
    std::lock_guard<std::mutex> lock(seen->mutex);
    EXPECT_EQ(seen->binary, "abcdefg") << "exactly the bytes up to the limit reach the handler";
    EXPECT_EQ(seen->close_code, 0) << "a cut connection reports code 0";
}

}  // namespace
}  // namespace ds::test
