/*
 * Runs the WebSocket client against a loopback server in the same process, and checks the address
 * parser on its own. The callbacks write what they see into a mutex-guarded recorder or atomics,
 * while the test thread sends, polls with a deadline and finally waits for the connection to end.
 * In each client test the client is created after the recorder its callbacks write to, so it is
 * destroyed first and no callback can touch a dead object. Totals such as the number of closes are
 * checked only after wait_ended has returned true.
 */
#include "transport/websocket_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "unit/transport/websocket_test_server.h"

namespace ds::transport {
namespace {

using namespace std::chrono_literals;

// What the callbacks saw, readable from the test thread.
struct Seen {
    std::mutex mu;
    std::vector<std::string> messages;
    std::vector<std::string> errors;
    int opens = 0;
    int closes = 0;
    std::string close_reason;

    // The lambdas capture this, so the recorder must outlive the client that holds them. The
    // entries are positional and have to follow the field order of WebSocketCallbacks; the fifth
    // one is left empty.
    WebSocketCallbacks callbacks() {
        return {
            [this] {
                std::lock_guard l(mu);
                ++opens;
            },
            [this](const std::string& data, bool) {
                std::lock_guard l(mu);
                messages.push_back(data);
            },
            [this](const std::string& m) {
                std::lock_guard l(mu);
                errors.push_back(m);
            },
            [this](int, const std::string& r) {
                std::lock_guard l(mu);
                ++closes;
                close_reason = r;
            },
            {},
        };
    }
    // Takes the lock so it can be polled while messages still arrive. Don't call it with mu
    // already held: std::mutex is not recursive.
    std::size_t message_count() {
        std::lock_guard l(mu);
        return messages.size();
    }
};

// Polls f on the calling thread, about every 5 ms, until it returns true or the limit passes.
template <class F>
bool eventually(F f, std::chrono::milliseconds limit = 5000ms) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (f()) return true;
        std::this_thread::sleep_for(5ms);
    }
    // One last try after the deadline, so a condition that came true during the final sleep still
    // counts, and f runs at least once even with a zero limit.
    return f();
}

// Leaves out the empty frames a client with default heartbeat text sends as its heartbeat, so that
// a test can count just the frames it sent itself.
std::vector<test::ReceivedFrame> non_empty(const std::vector<test::ReceivedFrame>& frames) {
    std::vector<test::ReceivedFrame> out;
    for (const auto& f : frames)
        if (!f.data.empty()) out.push_back(f);
    return out;
}

TEST(WebSocketUrlTest, SplitsAddresses) {
    struct Case {
        std::string url;
        bool secure;
        std::string host, port, target;
    };
    // A missing port becomes 443 for wss and 80 for ws, a missing path becomes "/", also in front
    // of a bare query, and an IPv6 host loses its brackets.
    for (const Case& c : std::vector<Case>{
             {"ws://127.0.0.5:18004/version/file/push?a=1&b=", false, "127.0.0.5", "18004",
              "/version/file/push?a=1&b="},
             {"wss://host.example/x", true, "host.example", "443", "/x"},
             {"ws://host", false, "host", "80", "/"},
             {"ws://host?q=1", false, "host", "80", "/?q=1"},
             {"ws://[::1]:9/p", false, "::1", "9", "/p"},
         }) {
        WebSocketUrl u = parse_websocket_url(c.url);
        EXPECT_EQ(u.secure, c.secure) << c.url;
        EXPECT_EQ(u.host, c.host) << c.url;
        EXPECT_EQ(u.port, c.port) << c.url;
        EXPECT_EQ(u.target, c.target) << c.url;
    }
    // A scheme other than ws or wss is refused with an exception, not mapped to a default.
    EXPECT_THROW(parse_websocket_url("http://host/"), std::invalid_argument);
}

TEST(WebSocketClientTest, FramesGoOutWholeAndInOrderFromSeveralThreads) {
    test::WebSocketTestServer server;
    Seen seen;
    WebSocketClient client(server.url("/version/push?userName=u&comment="), seen.callbacks());
    client.start();
    // Two senders, each with its own numbered text and binary frames.
    auto sender = [&](char tag) {
        // The index is in the text of a text frame and in the length of a binary one: sender a
        // emits "a0", 1000 times 'a', "a1", 1001 times 'a' and so on.
        for (int i = 0; i < 50; ++i) {
            ASSERT_TRUE(client.send_text(std::string(1, tag) + std::to_string(i)));
            ASSERT_TRUE(client.send_binary(std::string(1000 + i, tag)));
        }
    };
    std::thread a(sender, 'a'), b(sender, 'b');
    a.join();
    b.join();
    // The server echoes text frames only, so 2 senders with 50 texts each give 100 messages. The
    // binary frames get no answer, which is why they are counted after the close below.
    ASSERT_TRUE(eventually([&] { return seen.message_count() == 100; }));
    client.close();
    ASSERT_TRUE(client.wait_ended(5000ms));
    EXPECT_FALSE(client.running());
    EXPECT_EQ(server.last_target(), "/version/push?userName=u&comment=");

    // The next index expected from each sender, a at 0 and b at 1. The two senders may interleave
    // in any way, but within one sender texts and binaries must each count up without a gap.
    int next_text[2] = {0, 0}, next_bin[2] = {0, 0};
    auto frames = non_empty(server.frames());
    ASSERT_EQ(frames.size(), 200u);
    for (const auto& f : frames) {
        int who = f.data[0] == 'a' ? 0 : 1;
        if (f.binary) {
            // Comparing the whole string also catches mixed frames: the third binary frame from b
            // must be exactly 1002 times 'b'.
            EXPECT_EQ(f.data, std::string(1000 + next_bin[who]++, f.data[0]));
        } else {
            EXPECT_EQ(f.data.substr(1), std::to_string(next_text[who]++));
        }
    }
    std::lock_guard l(seen.mu);
    EXPECT_EQ(seen.opens, 1);
    EXPECT_EQ(seen.closes, 1);
    EXPECT_TRUE(seen.errors.empty());
    EXPECT_EQ(seen.close_reason, "");
}

TEST(WebSocketClientTest, HeartbeatIsAnEmptyBinaryFrameAtOpenAndThenPeriodically) {
    test::WebSocketTestServer server;
    Seen seen;
    WebSocketOptions options;
    options.heartbeat_interval = 50ms;
    WebSocketClient client(server.url(), seen.callbacks(), options);
    client.start();
    // The test sends nothing itself, so all frames here are heartbeats. Waiting for three shows
    // that they repeat after the one at open.
    ASSERT_TRUE(eventually([&] { return server.frames().size() >= 3; }));
    for (const auto& f : server.frames()) {
        EXPECT_TRUE(f.binary);
        EXPECT_TRUE(f.data.empty());
    }
}

TEST(WebSocketClientTest, HeartbeatCanBeATextFrameAndLeavesSendsFlowing) {
    test::WebSocketTestServer server;
    Seen seen;
    std::atomic<int> beats{0};
    WebSocketCallbacks callbacks = seen.callbacks();
    callbacks.on_heartbeat = [&] { ++beats; };
    WebSocketOptions options;
    options.heartbeat_interval = 20ms;
    options.heartbeat_text = "HEARTBEAT";
    options.max_queued_bytes = 64;  // a miscounted beat would soon block the senders
    WebSocketClient client(server.url(), callbacks, options);
    client.start();
    // Five beats of 9 bytes make 45. Were they still counted as queued, the 60-byte text below
    // would bring the total to 105, over the limit of 64.
    ASSERT_TRUE(eventually([&] { return beats >= 5; }));
    ASSERT_TRUE(client.send_text(std::string(60, 'x')));
    // The frame is recognised by its size, since a beat has 9 bytes and this text has 60.
    ASSERT_TRUE(eventually([&] {
        for (const auto& f : server.frames())
            if (f.data.size() == 60) return true;
        return false;
    }));
    for (const auto& f : server.frames()) {
        EXPECT_FALSE(f.binary);
        if (f.data.size() != 60) {
            EXPECT_EQ(f.data, "HEARTBEAT");
        }
    }
}

TEST(WebSocketClientTest, PeerCloseReasonReachesTheHandlerBeforeRunningDrops) {
    test::WebSocketTestServer server;
    std::atomic<bool> reason_seen_while_running{false};
    std::unique_ptr<WebSocketClient> client;
    WebSocketCallbacks callbacks;
    // The handler needs the client, yet must exist before the client is built, so it captures the
    // pointer by reference. The pointer is set before start(), hence before a close can be
    // reported.
    callbacks.on_close = [&](int, const std::string& reason) {
        reason_seen_while_running = reason == "版本冲突" && client->running();
    };
    client = std::make_unique<WebSocketClient>(server.url(), callbacks);
    client->start();
    ASSERT_TRUE(client->send_text("close:版本冲突"));
    ASSERT_TRUE(client->wait_ended(5000ms));
    EXPECT_TRUE(reason_seen_while_running);
    EXPECT_EQ(client->close_reason(), "版本冲突");
    // Once the connection has ended, a send reports false.
    EXPECT_FALSE(client->send_text("late"));
}

TEST(WebSocketClientTest, RefusedAndDroppedConnectionsReportAnError) {
    Seen refused;
    // A port nobody listens on: take one from a server that is gone.
    std::string url;
    {
        // The server picks a free port and gives it up when this block ends, while the copied
        // address lives on.
        test::WebSocketTestServer gone;
        url = gone.url();
    }
    WebSocketClient client(url, refused.callbacks());
    client.start();
    ASSERT_TRUE(client.wait_ended(5000ms));
    {
        std::lock_guard l(refused.mu);
        // A connection that never opened still reports one close, along with its single error.
        EXPECT_EQ(refused.opens, 0);
        EXPECT_EQ(refused.errors.size(), 1u);
        EXPECT_EQ(refused.closes, 1);
    }

    test::WebSocketTestServer server;
    Seen dropped;
    WebSocketClient second(server.url(), dropped.callbacks());
    second.start();
    // The server cuts TCP without sending a close frame, so the client gets an error and has no
    // reason text to pass on.
    ASSERT_TRUE(second.send_text("drop"));
    ASSERT_TRUE(second.wait_ended(5000ms));
    std::lock_guard l(dropped.mu);
    EXPECT_EQ(dropped.errors.size(), 1u);
    EXPECT_EQ(dropped.close_reason, "");
}

TEST(WebSocketClientTest, ACallbackThatThrowsFailsTheConnectionNotTheProcess) {
    test::WebSocketTestServer server;
    Seen seen;
    WebSocketCallbacks callbacks = seen.callbacks();
    // Replaces the recording handler, so the echo of the text below is what triggers the throw.
    callbacks.on_message = [](const std::string&, bool) { throw std::runtime_error("bad reply"); };
    WebSocketClient client(server.url(), callbacks);
    client.start();
    ASSERT_TRUE(client.send_text("hello"));  // echoed back
    ASSERT_TRUE(client.wait_ended(5000ms));
    EXPECT_FALSE(client.running());
    EXPECT_FALSE(client.send_text("late"));
    std::lock_guard l(seen.mu);
    // The text of the exception arrives through the error callback, once, and the close callback
    // still follows.
    EXPECT_EQ(seen.errors, std::vector<std::string>{"bad reply"});
    EXPECT_EQ(seen.closes, 1);
}

// Makes a self-signed certificate and its key with the openssl command, in a directory of its own
// that the destructor removes. The process id and common name form the directory name, so objects
// alive together in one process need different common names. Check ok() before using the paths.
class TlsFiles {
public:
    explicit TlsFiles(const std::string& common_name, const std::string& san) {
        dir_ = std::filesystem::temp_directory_path() / ("ds-tls-" + std::to_string(::getpid()) + "-" + common_name);
        std::filesystem::create_directories(dir_);
        std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" + common_name +
                          " -addext subjectAltName=" + san + " -keyout " + key() + " -out " + cert() +
                          " >/dev/null 2>&1";
        // The command's output is discarded, so its exit status is the only sign of failure,
        // including a missing openssl program.
        ok_ = std::system(cmd.c_str()) == 0;
    }
    ~TlsFiles() { std::filesystem::remove_all(dir_); }
    bool ok() const { return ok_; }
    std::string cert() const { return (dir_ / "cert.pem").string(); }
    std::string key() const { return (dir_ / "key.pem").string(); }

private:
    std::filesystem::path dir_;
    bool ok_ = false;
};

TEST(WebSocketClientTest, SecureConnectionsVerifyTheCertificateAndTheHostName) {
    struct Case {
        std::string name, san;
        bool trust;
        bool opens;
    };
    // The server is reached as 127.0.0.1. Each failing case breaks just one condition: the second
    // has the right address but no trust, the third is trusted but issued for another host.
    for (const Case& c : std::vector<Case>{
             {"loopback", "IP:127.0.0.1", true, true},
             {"untrusted", "IP:127.0.0.1", false, false},
             {"othername", "DNS:other.example", true, false},
         }) {
        TlsFiles files(c.name, c.san);
        ASSERT_TRUE(files.ok());
        test::WebSocketTestServer server(files.cert(), files.key());
        Seen seen;
        WebSocketOptions options;
        // The certificate signed itself, so it can serve as its own authority file.
        if (c.trust) options.ca_file = files.cert();
        WebSocketClient client(server.url(), seen.callbacks(), options);
        client.start();
        if (c.opens) {
            ASSERT_TRUE(client.send_text("hello"));
            ASSERT_TRUE(eventually([&] { return seen.message_count() == 1; })) << c.name;
            client.close();
        }
        // Refused connections end by themselves when the handshake fails; only the open one had to
        // be closed above.
        ASSERT_TRUE(client.wait_ended(5000ms)) << c.name;
        std::lock_guard l(seen.mu);
        EXPECT_EQ(seen.opens, c.opens ? 1 : 0) << c.name;
        EXPECT_EQ(seen.errors.empty(), c.opens) << c.name;
    }
}

}  // namespace
}  // namespace ds::transport
