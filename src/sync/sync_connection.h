#pragma once
// A push or file-transfer WebSocket connection with the handlers both channels share:
// JSON replies acknowledge request ids, transport errors mark the connection failed.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "sync/connection_state.h"
#include "transport/websocket_client.h"
#include "util/json_writer.h"

namespace ds::sync {

class SyncConnection {
public:
    // on_close_reason runs on the receive thread when the peer closes with a reason text.
    using CloseReasonHandler = std::function<void(ConnectionState&, const std::string& reason)>;

    SyncConnection(const std::string& url, CloseReasonHandler on_close_reason,
                   transport::WebSocketOptions options = {});
    ~SyncConnection();

    // Starts the receive loop and waits up to a second for it; false when it has already ended.
    bool start();
    bool running() const;
    // Sleeps until the peer has closed the connection (or it failed).
    void wait_closed();
    // The same, for at most the given time.
    void wait_closed_for(std::chrono::milliseconds limit);
    void close();

    bool send(const util::Json& message);
    bool send_binary(std::string bytes);

    ConnectionState& state() { return state_; }

private:
    ConnectionState state_;
    CloseReasonHandler on_close_reason_;
    std::unique_ptr<transport::WebSocketClient> client_;
};

// Options from the settings: the heartbeat every 30 seconds, and the credential header of
// the HTTP requests on the upgrade.
transport::WebSocketOptions sync_connection_options();

}  // namespace ds::sync
