#pragma once
// A WebSocket client connection (ws:// and wss://) that keeps Beast out of its users.
// All socket work runs on one I/O thread; sends from any other thread are queued to it,
// so a frame never interleaves with another and at most one write is outstanding.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ds::transport {

// Called on the I/O thread. They must not block on this connection's sends.
struct WebSocketCallbacks {
    std::function<void()> on_open;
    std::function<void(std::string data, bool binary)> on_message;  // the frame is the callee's
    // A transport failure (refused, reset, TLS, time-out); on_close follows.
    std::function<void(const std::string& message)> on_error;
    // The end of the connection; reason is the peer's close reason text (may be empty).
    std::function<void(int code, const std::string& reason)> on_close;
    // After each heartbeat is queued.
    std::function<void()> on_heartbeat;
};

struct WebSocketOptions {
    // Extra trust anchor in PEM form besides the system store (loopback tests).
    std::string ca_file;
    // An empty binary frame goes out at open and then at this interval; zero disables it.
    std::chrono::milliseconds heartbeat_interval{30000};
    // When not empty, the heartbeat is this text frame instead.
    std::string heartbeat_text;
    // Senders block while this many bytes wait in the queue, so large files stream.
    std::size_t max_queued_bytes = 8u << 20;
    std::chrono::seconds connect_timeout{10};
    // Added to the upgrade request (the credential the platform checks); never logged.
    std::vector<std::pair<std::string, std::string>> headers;
};

class WebSocketClient {
public:
    WebSocketClient(std::string url, WebSocketCallbacks callbacks, WebSocketOptions options = {});
    ~WebSocketClient();  // closes and joins the I/O thread
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    // Starts the I/O thread: connect, handshake, then the receive loop. Running from here
    // until the connection ends.
    void start();
    bool running() const;
    // Waits until the connection has ended or the time has passed; true when it ended.
    bool wait_ended(std::chrono::milliseconds limit);
    // Waits until the handshake is done, the connection has ended, or the time has passed;
    // true when it is open.
    bool wait_opened(std::chrono::milliseconds limit);

    // Queue one frame; false when the connection is not running.
    bool send_text(std::string data);
    bool send_binary(std::string data);
    // The same; `written` runs on the I/O thread once the frame has been handed to the socket.
    bool send_text(std::string data, std::function<void()> written);

    // Orderly close once queued frames are written; does not wait.
    void close();

    // The peer's close reason text, once the connection has ended.
    std::string close_reason() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// Parts of a ws:// or wss:// address; throws std::invalid_argument for anything else.
struct WebSocketUrl {
    bool secure = false;
    std::string host;
    std::string port;
    std::string target;  // path and query, unchanged
};
WebSocketUrl parse_websocket_url(const std::string& url);

}  // namespace ds::transport
