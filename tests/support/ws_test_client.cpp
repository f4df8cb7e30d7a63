/*
 * A small blocking WebSocket client over a plain IPv4 socket, giving tests control of single
 * frames. The constructor connects, sends the upgrade request and keeps the HTTP status of the
 * reply. After that the send methods all build their frames in send_frame, while receive assembles
 * whole messages from read_exact and answers pings on the way. They share the one descriptor fd_,
 * and once disconnect has set it to -1, sends do nothing and reads fail at once.
 */
#include "support/ws_test_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace ds::test {

// The host must be a numeric IPv4 address, since no name lookup takes place. A refused upgrade
// does not throw; it shows in status_.
WsTestClient::WsTestClient(const std::string& host, unsigned short port, const std::string& target,
                           const std::map<std::string, std::string>& headers) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        throw std::runtime_error("cannot connect to " + host);
    std::string request = "GET " + target + " HTTP/1.1\r\nHost: " + host + ":" + std::to_string(port) +
                          "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
    for (const auto& [name, value] : headers) request += name + ": " + value + "\r\n";
    request += "\r\n";
    // MSG_NOSIGNAL turns a connection closed by the peer into an error return instead of a SIGPIPE
    // that would kill the test process.
    if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
        throw std::runtime_error("cannot send the upgrade");
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
        std::string chunk;
        // Reads byte by byte so that nothing past the blank line is consumed; the server may send
        // its first frame right behind the headers, and receive needs it intact.
        if (!read_exact(chunk, 1, 5000)) break;
        head += chunk;
    }
    // In "HTTP/1.1 101" the code starts at offset 9.
    if (head.size() > 12) status_ = std::stoi(head.substr(9, 3));
}

WsTestClient::~WsTestClient() { disconnect(); }

// Closes the socket without a close frame, so a test can imitate a client that vanishes;
// send_close is the orderly way.
void WsTestClient::disconnect() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

// The time-out applies to each wait for data, not to the whole read, so slowly arriving bytes can
// stretch the call. On false, out may hold the part that did arrive.
bool WsTestClient::read_exact(std::string& out, std::size_t n, int timeout_ms) {
    out.clear();
    if (fd_ < 0) return false;
    while (out.size() < n) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0) return false;
        char buf[65536];
        // Capping the read at what is still missing leaves the bytes of the next frame in the
        // socket.
        ssize_t got = recv(fd_, buf, std::min(sizeof buf, n - out.size()), 0);
        if (got <= 0) return false;
        out.append(buf, static_cast<std::size_t>(got));
    }
    return true;
}

void WsTestClient::send_frame(unsigned char opcode, const std::string& payload) {
    std::string frame;
    // The top bit marks the final fragment: each message goes out as one frame. WebSocket clients
    // must mask their payload, hence the 0x80 in the length byte too; a constant mask meets the
    // format.
    frame.push_back(static_cast<char>(0x80 | opcode));
    const unsigned char mask[4] = {0x12, 0x34, 0x56, 0x78};
    std::size_t n = payload.size();
    if (n < 126) {
        frame.push_back(static_cast<char>(0x80 | n));
    } else if (n < 65536) {
        // Lengths from 126 to 65535 follow as two bytes, high byte first: 300 is sent as 126,
        // 0x01, 0x2c. Larger ones use the marker 127 and eight bytes.
        frame.push_back(static_cast<char>(0x80 | 126));
        frame.push_back(static_cast<char>(n >> 8));
        frame.push_back(static_cast<char>(n & 0xff));
    } else {
        frame.push_back(static_cast<char>(0x80 | 127));
        for (int i = 7; i >= 0; --i)
            frame.push_back(static_cast<char>((static_cast<unsigned long long>(n) >> (8 * i)) & 0xff));
    }
    if (fd_ < 0) return;
    frame.append(reinterpret_cast<const char*>(mask), 4);
    for (std::size_t i = 0; i < n; ++i) frame.push_back(static_cast<char>(payload[i] ^ mask[i % 4]));
    ::send(fd_, frame.data(), frame.size(), MSG_NOSIGNAL);
}

void WsTestClient::send_text(const std::string& text) { send_frame(0x1, text); }
void WsTestClient::send_binary(const std::string& bytes) { send_frame(0x2, bytes); }

// The code goes first in network byte order, 1000 as 0x03 0xe8. Control frames may carry 125 bytes
// at most, which leaves 123 for the reason.
void WsTestClient::send_close(unsigned short code, const std::string& reason) {
    std::string payload;
    payload.push_back(static_cast<char>(code >> 8));
    payload.push_back(static_cast<char>(code & 0xff));
    send_frame(0x8, payload + reason);
}

// Returns the next complete data message or close frame, and a default WsFrame when a read fails
// or times out. The time-out starts anew for each read, so pings can make the call last longer.
WsFrame WsTestClient::receive(int timeout_ms) {
    std::string message;
    unsigned message_opcode = 0;
    for (;;) {
        std::string head;
        if (!read_exact(head, 2, timeout_ms)) return {};
        bool fin = (static_cast<unsigned char>(head[0]) & 0x80) != 0;
        unsigned opcode = static_cast<unsigned char>(head[0]) & 0x0f;
        // Servers send unmasked frames, so the mask bit is dropped and no mask key is read.
        unsigned long long len = static_cast<unsigned char>(head[1]) & 0x7f;
        std::string ext;
        if (len == 126 || len == 127) {
            if (!read_exact(ext, len == 126 ? 2 : 8, timeout_ms)) return {};
            len = 0;
            // Rebuilds the extended length from its high byte down: 0x01, 0x2c gives 1 * 256 + 44
            // = 300.
            for (unsigned char c : ext) len = (len << 8) | c;
        }
        std::string payload;
        if (len > 0 && !read_exact(payload, len, timeout_ms)) return {};
        if (opcode == 0x9) {  // ping
            send_frame(0xA, payload);
            continue;
        }
        // Pings, pongs and close frames are handled before message is touched, because they may
        // arrive between the fragments of a message.
        if (opcode == 0xA) continue;
        if (opcode == 0x8) {
            WsFrame frame;
            frame.kind = WsFrame::Close;
            // A close frame may be empty; code and payload then keep their defaults.
            if (payload.size() >= 2) {
                frame.code = static_cast<unsigned short>((static_cast<unsigned char>(payload[0]) << 8) |
                                                         static_cast<unsigned char>(payload[1]));
                frame.payload = payload.substr(2);
            }
            return frame;
        }
        if (opcode != 0x0) message_opcode = opcode;  // continuation frames keep the first opcode
        message += payload;
        if (!fin) continue;
        WsFrame frame;
        frame.kind = message_opcode == 0x1 ? WsFrame::Text : WsFrame::Binary;
        frame.payload = std::move(message);
        return frame;
    }
}

}  // namespace ds::test
