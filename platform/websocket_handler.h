#pragma once
// The WebSocket side of ds-platform without any socket library: a route's handler gets the
// upgrade request and a peer to talk back through. The server owns the socket.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "http_types.h"
#include "util/json_writer.h"

namespace ds::platform {

// The server's end of one open connection. Safe to call from any thread: every call is
// queued to the connection's own I/O strand, and frames leave in call order.
class WebSocketPeer {
public:
    virtual ~WebSocketPeer() = default;
    virtual void send_text(std::string text) = 0;
    virtual void send_binary(std::string bytes) = 0;
    // Sends a close frame after the frames already queued; the connection then ends.
    virtual void close(unsigned short code, std::string reason) = 0;
    // Cuts the TCP connection at once, without a close frame.
    virtual void drop() = 0;
    // Cuts the TCP connection once the frames already queued are written.
    virtual void drop_after_queued() { drop(); }
    // Runs fn on the connection's strand after the delay, unless the connection has ended.
    virtual void post_after(std::chrono::milliseconds delay, std::function<void()> fn) = 0;
    // Runs fn on the connection's strand once fewer than `bytes` of queued frames wait to be
    // written, unless the connection has ended: a sender keeps a bounded window in memory
    // instead of queueing a whole file ahead of the socket.
    virtual void post_when_queued_below(std::size_t bytes, std::function<void()> fn) {
        (void)bytes;
        post_after(std::chrono::milliseconds(0), std::move(fn));
    }
    // Runs fn on the connection's strand after what is queued there now, even when the
    // connection has ended meanwhile.
    virtual void post(std::function<void()> fn) = 0;
    // False once a close was queued or the connection ended.
    virtual bool is_open() const = 0;
};

// The bytes of one received frame, owned: a handler may keep them past its callback (to
// write and hash them on another thread) without copying them.
class FrameBytes {
public:
    virtual ~FrameBytes() = default;
    virtual std::string_view view() const = 0;
};

// Handler of one connection. Callbacks run on the connection's strand, one at a time, so a
// handler needs no lock for its own members.
class WebSocketHandler {
public:
    virtual ~WebSocketHandler() = default;
    virtual void on_open() {}
    virtual void on_text(std::string_view text) = 0;
    // The same text frame with the JSON already parsed from it (for the log), so that it is not
    // parsed twice; null when it is not JSON or was not parsed. By default read through on_text.
    virtual void on_parsed_text(std::string_view text, const util::Json* parsed) {
        (void)parsed;
        on_text(text);
    }
    virtual void on_binary(std::string_view bytes) = 0;
    // The same frame handed over whole; by default read in place through on_binary.
    virtual void on_binary_frame(std::unique_ptr<FrameBytes> frame) { on_binary(frame->view()); }
    // Called once when the connection ends: the close code and reason of the closing
    // handshake, or code 0 and "" when the connection was cut.
    virtual void on_close(unsigned short code, const std::string& reason) = 0;
};

// Makes the handler for an upgrade request. Returning null refuses the upgrade.
using WebSocketFactory =
    std::function<std::unique_ptr<WebSocketHandler>(const HttpRequest& request, std::shared_ptr<WebSocketPeer> peer)>;

}  // namespace ds::platform
