#pragma once
// A minimal blocking WebSocket client for platform tests (plain ws, no extensions), so the
// tests need no socket library of their own.
#include <map>
#include <string>

namespace ds::test {

struct WsFrame {
    enum Kind { Text, Binary, Close, Ended } kind = Ended;  // Ended: the connection was cut
    std::string payload;                                    // text or bytes; the reason for Close
    unsigned short code = 0;                                // Close only
};

class WsTestClient {
public:
    // Connects and upgrades with the given extra headers (the platform wants its credential);
    // `status` is the HTTP status of the answer (101 on success).
    WsTestClient(const std::string& host, unsigned short port, const std::string& target,
                 const std::map<std::string, std::string>& headers = {});
    ~WsTestClient();
    WsTestClient(const WsTestClient&) = delete;
    WsTestClient& operator=(const WsTestClient&) = delete;

    int status() const { return status_; }
    void send_text(const std::string& text);
    void send_binary(const std::string& bytes);
    void send_close(unsigned short code, const std::string& reason);
    // Closes the TCP connection (a server ends its closing handshake when the client does).
    void disconnect();
    // Next data or close frame (pings are answered); Ended after timeout_ms or a cut.
    WsFrame receive(int timeout_ms = 5000);

private:
    void send_frame(unsigned char opcode, const std::string& payload);
    bool read_exact(std::string& out, std::size_t n, int timeout_ms);

    int fd_ = -1;
    int status_ = 0;
    std::string pending_;  // bytes read past the handshake
};

}  // namespace ds::test
