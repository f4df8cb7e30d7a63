#pragma once
// The request-log lines of one WebSocket connection, written together instead of once per frame:
// many small files make three frames each. A line is in the log before the connection sends
// anything after it.
#include <memory>
#include <mutex>
#include <string>

#include "request_log.h"
#include "websocket_handler.h"

namespace ds::platform {

class ConnectionLog : public std::enable_shared_from_this<ConnectionLog> {
public:
    ConnectionLog(RequestLog& log, std::shared_ptr<WebSocketPeer> strand) : log_(log), strand_(std::move(strand)) {}
    ConnectionLog(const ConnectionLog&) = delete;
    ConnectionLog& operator=(const ConnectionLog&) = delete;
    ~ConnectionLog();

    // Keeps a stamped line. The first line kept posts the write to the connection's strand
    // ahead of anything the caller sends after it, so a frame is always in the log before it
    // reaches the socket.
    void write(std::string line);
    // Keeps the stamped line of a received frame until the next line is written, or until the
    // connection has been quiet for a moment: nothing the peer can see depends on it before
    // then, and a run of received frames is written at once.
    void keep(std::string line);

private:
    void flush();

    RequestLog& log_;
    std::weak_ptr<WebSocketPeer> strand_;  // the peer owns what owns this log
    std::mutex mutex_;                     // sends may come from any thread
    std::string pending_;
    bool posted_ = false;
    bool timed_ = false;  // a write of kept lines is due after a moment
};

}  // namespace ds::platform
