#pragma once
// A push, file-transfer or batch-update WebSocket connection with the handlers the channels
// share: transport errors and malformed replies mark the connection failed, and so does any
// end of the connection before the client's own finish message went out.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "sync/connection_state.h"
#include "transport/websocket_client.h"
#include "util/json_writer.h"

namespace ds::sync {

// The cause given when the peer ends the conversation quietly before the client finished it.
inline constexpr const char* kClosedBeforeFinish = "云端在推送结束前关闭了连接";

class SyncConnection;

// Reads one text reply on the receive thread. What it throws fails the connection.
using ReplyHandler = std::function<void(SyncConnection&, const std::string& text)>;

// The default reply handler: a top-level requestId acknowledges that request.
void acknowledge_reply(SyncConnection& ws, const std::string& text);

// The reply frame as JSON; throws DsError for a frame that is not JSON.
util::Json parse_reply_frame(const std::string& text);

class SyncConnection {
public:
    // on_close_reason runs on the receive thread when the peer closes with a reason text, or
    // with kClosedBeforeFinish when it closes without one before the client's finish.
    using CloseReasonHandler = std::function<void(ConnectionState&, const std::string& reason)>;

    SyncConnection(const std::string& url, CloseReasonHandler on_close_reason, transport::WebSocketOptions options = {},
                   ReplyHandler on_reply = acknowledge_reply);
    ~SyncConnection();

    // Starts the receive loop and waits up to a second for the connection to open; false when
    // it has already ended.
    bool start();
    bool running() const;
    // Sleeps until the peer has closed the connection (or it failed).
    void wait_closed();
    // The same, for at most the given time.
    void wait_closed_for(std::chrono::milliseconds limit);
    // The client ends the conversation itself: the end that follows is not the peer's doing.
    void close();

    bool send(const util::Json& message);
    bool send_binary(std::string bytes);
    // The client's last message; from the moment it is written, a close without a reason is
    // the peer's normal end of the conversation.
    bool send_finish(const util::Json& message);

    ConnectionState& state() { return state_; }

private:
    void on_close(const std::string& reason);

    ConnectionState state_;
    CloseReasonHandler on_close_reason_;
    ReplyHandler on_reply_;
    std::atomic<bool> finish_written_{false};
    std::atomic<bool> closing_{false};
    std::unique_ptr<transport::WebSocketClient> client_;
};

// Options from the settings: the heartbeat every 30 seconds, and the credential header of
// the HTTP requests on the upgrade.
transport::WebSocketOptions sync_connection_options();

}  // namespace ds::sync
