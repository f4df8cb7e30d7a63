#pragma once
// A small loopback WebSocket server for the transport's own tests. It records every frame
// and answers text frames: "close:<reason>" closes with that reason, "drop" cuts the TCP
// connection, anything else is echoed back.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ds::test {

struct ReceivedFrame {
    std::string data;
    bool binary = false;
};

class WebSocketTestServer {
public:
    // With a certificate and key (PEM files) it speaks wss.
    explicit WebSocketTestServer(std::string cert_file = {}, std::string key_file = {});
    ~WebSocketTestServer();

    std::string url(const std::string& target = "/") const;
    std::vector<ReceivedFrame> frames() const;
    std::string last_target() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace ds::test
