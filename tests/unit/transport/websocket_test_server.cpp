/*
 * Serves WebSocket connections on a loopback port with blocking calls, using one thread to accept
 * and one more for each connection. A session stores the request target and then each frame under
 * a shared mutex before it answers, so a test that has received an echo will find that frame in
 * the record. The threads share ownership of the state with the server object. Shutdown has a
 * fixed order: stop accepting, cut the open sockets, then join the sessions.
 */
#include "unit/transport/websocket_test_server.h"

#include <sys/socket.h>

#include <atomic>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace ds::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// mu guards sessions, handles, received and target. The port, the secure flag and the TLS context
// are set before the accept thread starts and are not changed afterwards.
struct WebSocketTestServer::Impl {
    asio::io_context io;
    tcp::acceptor acceptor{io};
    asio::ssl::context tls{asio::ssl::context::tls_server};
    bool secure = false;
    unsigned short port = 0;
    std::atomic<bool> stopping{false};
    std::thread accept_thread;
    mutable std::mutex mu;
    std::vector<std::thread> sessions;
    std::vector<int> handles;
    std::vector<ReceivedFrame> received;
    std::string target;

    // One loop for both plain TCP and TLS; it returns when a read or write fails, or after a
    // closing command.
    template <class Next>
    void serve(websocket::stream<Next>& ws) {
        beast::http::request<beast::http::string_body> request;
        beast::flat_buffer buffer;
        // The upgrade request is read by hand, because its target has to be stored before accept()
        // completes the handshake. A client that is open can therefore rely on last_target().
        beast::http::read(ws.next_layer(), buffer, request);
        {
            std::lock_guard lock(mu);
            target = std::string(request.target());
        }
        ws.accept(request);
        for (;;) {
            // A new buffer for each message, since read() appends to what the buffer already
            // holds.
            beast::flat_buffer frame;
            beast::error_code ec;
            ws.read(frame, ec);
            if (ec) return;
            std::string data = beast::buffers_to_string(frame.data());
            bool binary = ws.got_binary();
            {
                std::lock_guard lock(mu);
                received.push_back({data, binary});
            }
            if (binary) continue;
            // With start position 0, rfind matches only a prefix. The prefix has 6 characters, so
            // "close:abc" closes with "abc".
            if (data.rfind("close:", 0) == 0) {
                ws.close(websocket::close_reason(websocket::close_code::normal, data.substr(6)), ec);
                while (!ec) ws.read(frame, ec);  // until the peer answers the close
                return;
            }
            if (data == "drop") {
                ::shutdown(beast::get_lowest_layer(ws).native_handle(), SHUT_RDWR);
                return;
            }
            ws.text(true);
            ws.write(asio::buffer(data), ec);
            if (ec) return;
        }
    }

    // Failed handshakes are expected in some tests and arrive here as exceptions. They must be
    // caught, as an exception leaving a thread function would end the process.
    void session(tcp::socket socket) {
        try {
            if (secure) {
                websocket::stream<beast::ssl_stream<tcp::socket>> ws(std::move(socket), tls);
                ws.next_layer().handshake(asio::ssl::stream_base::server);
                serve(ws);
            } else {
                websocket::stream<tcp::socket> ws(std::move(socket));
                serve(ws);
            }
        } catch (const std::exception&) {}
    }
};

WebSocketTestServer::WebSocketTestServer(std::string cert_file, std::string key_file)
    : impl_(std::make_shared<Impl>()) {
    if (!cert_file.empty()) {
        impl_->secure = true;
        impl_->tls.use_certificate_chain_file(cert_file);
        impl_->tls.use_private_key_file(key_file, asio::ssl::context::pem);
    }
    // Port 0 lets the system pick a free one; it is read back after listen() for use in url().
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen();
    impl_->port = impl_->acceptor.local_endpoint().port();
    auto impl = impl_;
    impl_->accept_thread = std::thread([impl] {
        for (;;) {
            tcp::socket socket(impl->io);
            beast::error_code ec;
            impl->acceptor.accept(socket, ec);
            if (ec || impl->stopping) return;
            std::lock_guard lock(impl->mu);
            int handle = socket.native_handle();
            // Listed before the session thread starts, so the erase at the end of that thread
            // finds it.
            impl->handles.push_back(handle);
            impl->sessions.emplace_back([impl, handle, s = std::move(socket)]() mutable {
                impl->session(std::move(s));
                std::lock_guard done(impl->mu);
                std::erase(impl->handles, handle);
            });
        }
    });
}

WebSocketTestServer::~WebSocketTestServer() {
    // Must be set before the connection below wakes the accept thread, which would otherwise treat
    // it as a client and go on.
    impl_->stopping = true;
    {
        // Wake the blocking accept.
        asio::io_context io;
        tcp::socket poke(io);
        beast::error_code ec;
        poke.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), impl_->port), ec);
        // After this join no further session can be added.
        impl_->accept_thread.join();
    }
    // The threads are moved out under the lock but joined without it: each session takes mu when
    // it ends, so joining while holding it would deadlock. The shutdown calls make blocked reads
    // return.
    std::vector<std::thread> sessions;
    {
        std::lock_guard lock(impl_->mu);
        for (int handle : impl_->handles) ::shutdown(handle, SHUT_RDWR);
        sessions.swap(impl_->sessions);
    }
    for (auto& t : sessions) t.join();
}

std::string WebSocketTestServer::url(const std::string& target) const {
    return std::string(impl_->secure ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(impl_->port) + target;
}

std::vector<ReceivedFrame> WebSocketTestServer::frames() const {
    std::lock_guard lock(impl_->mu);
    return impl_->received;
}

std::string WebSocketTestServer::last_target() const {
    std::lock_guard lock(impl_->mu);
    return impl_->target;
}

}  // namespace ds::test
