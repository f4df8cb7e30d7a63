// The only client translation unit that includes Beast: keep it that way, it is slow to build.
#include "transport/websocket_client.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "util/coalescing_stream.h"

namespace ds::transport {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using PlainStream = websocket::stream<util::CoalescingStream<beast::tcp_stream>>;
using TlsStream = websocket::stream<ssl::stream<beast::tcp_stream>>;

namespace {
// One outgoing message together with its payload type and an optional notification; it stays at
// the front of the queue for as long as its bytes are being written.
struct Frame {
    std::string data;
    bool binary = false;
    std::function<void()> written;  // on the I/O thread once the frame is on the wire
};
// 64 MiB, or 67,108,864 bytes. A larger incoming message fails the pending read, which ends the
// connection.
constexpr std::size_t kReadMessageMax = 64u << 20;
constexpr std::size_t kMaskBufferBytes = 1u << 20;
// Bounds both the opening upgrade and the closing handshake. The destructor allows 2 s more, 12 s
// in all, before it stops the loop by force.
constexpr std::chrono::seconds kCloseTimeout{10};

// Frames waiting behind the one being written leave with it in one write (plain connections;
// TLS records are written as they come).
void another_write_follows(PlainStream& ws) { ws.next_layer().another_write_follows(); }
// Does nothing, but has to exist: the generic lambda in write_next is compiled for both stream
// types.
void another_write_follows(TlsStream&) {}
}  // namespace

// The connection's state and its chain of asynchronous steps. run() resolves and connects,
// after_connect() adds TLS where needed, and ws_handshake() upgrades and starts the read loop and
// the heartbeat. Outgoing frames go from send() through a post to enqueue() and write_next().
// Failures and closes meet in end_connection(), which takes effect once. Each pending handler
// holds a shared pointer, so the state outlives the steps that still refer to it.
struct WebSocketClient::Impl : std::enable_shared_from_this<WebSocketClient::Impl> {
    WebSocketUrl url;
    WebSocketCallbacks callbacks;
    WebSocketOptions options;

    asio::io_context io;
    tcp::resolver resolver{io};
    asio::steady_timer heartbeat{io};
    ssl::context tls_context{ssl::context::tls_client};
    std::unique_ptr<PlainStream> plain;
    std::unique_ptr<TlsStream> tls;
    std::thread thread;

    // I/O thread only.
    std::deque<Frame> queue;
    // True from the start of a write until its handler runs; this is what keeps writes to one at a
    // time.
    bool writing = false;
    bool opened = false;
    // Remembers that close() was asked for, while frames may still be waiting. The flag below is
    // set only when the closing handshake starts, and from then on no frame is written.
    bool close_requested = false;
    bool closing = false;
    bool finished = false;
    beast::flat_buffer buffer;

    // Shared with senders and waiters.
    mutable std::mutex mu;
    std::condition_variable cv;
    bool is_running = false;
    bool is_open = false;
    // Set by the thread after run() has returned, so it comes later than is_running turning false.
    bool ended = false;
    // Raised when a frame is accepted, lowered when its write completes and zeroed at the end of
    // the connection; senders wait on it for room.
    std::size_t queued_bytes = 0;
    std::string reason;

    // A callback that throws must not take the I/O thread (and the process) down: the
    // connection fails with the exception's text instead.
    template <class F>
    bool guarded(F&& f) {
        try {
            f();
            return true;
        } catch (const std::exception& e) {
            fail_in_callback(e.what());
        } catch (...) {
            fail_in_callback("unknown error");
        }
        return false;
    }

    // Reports code 0 and an empty reason to on_close, since the peer sent neither.
    void fail_in_callback(const std::string& message) {
        if (finished) return;
        end_connection(message, 0, {});
    }

    // Every callable passed here must compile for both stream types. setup() must have run,
    // because without a TLS stream the plain one is dereferenced unchecked.
    template <class F>
    void with_stream(F&& f) {
        if (tls) f(*tls);
        else f(*plain);
    }

    // Called from the constructor, so an unreadable CA file throws to the creator instead of on
    // the I/O thread.
    void setup() {
        if (url.secure) {
            tls_context.set_default_verify_paths();
            if (!options.ca_file.empty()) tls_context.load_verify_file(options.ca_file);
            // Must come before the stream is made: an SSL object takes its settings from the
            // context at creation.
            tls_context.set_verify_mode(ssl::verify_peer);
            tls = std::make_unique<TlsStream>(io, tls_context);
            // Chain verification alone would accept a valid certificate issued for some other
            // host.
            tls->next_layer().set_verify_callback(ssl::host_name_verification(url.host));
            if (!SSL_set_tlsext_host_name(tls->next_layer().native_handle(), url.host.c_str()))
                throw std::runtime_error("cannot set the TLS server name");
        } else {
            plain = std::make_unique<PlainStream>(io);
        }
    }

    // Starts the first step and then blocks in the event loop, which returns when it is stopped or
    // has no work left.
    void run() {
        auto self = shared_from_this();
        resolver.async_resolve(url.host, url.port, [self](beast::error_code ec, tcp::resolver::results_type results) {
            if (ec) return self->finish(ec);
            self->with_stream([&](auto& ws) {
                auto& lowest = beast::get_lowest_layer(ws);
                // This deadline stays in force until ws_handshake() lifts it, so connecting and
                // the TLS handshake share it: 10 s together by default. The name lookup before it
                // is not covered.
                lowest.expires_after(self->options.connect_timeout);
                lowest.async_connect(results, [self](beast::error_code ec, const tcp::endpoint&) {
                    if (ec) return self->finish(ec);
                    self->send_without_delay();
                    self->after_connect();
                });
            });
        });
        io.run();
    }

    // Writes are gathered by the stream already; the kernel holding back the tail of a request
    // until the peer acknowledges what went before (a delayed acknowledgement: 40 ms) only adds
    // latency.
    void send_without_delay() {
        with_stream([](auto& ws) {
            beast::error_code ignored;
            beast::get_lowest_layer(ws).socket().set_option(tcp::no_delay(true), ignored);
        });
    }

    void after_connect() {
        auto self = shared_from_this();
        if (tls) {
            tls->next_layer().async_handshake(ssl::stream_base::client, [self](beast::error_code ec) {
                if (ec) return self->finish(ec);
                self->ws_handshake();
            });
        } else {
            ws_handshake();
        }
    }

    void ws_handshake() {
        auto self = shared_from_this();
        with_stream([&](auto& ws) {
            // The connect deadline is still set on the lower layer and would cut off a healthy
            // connection once it passed. The WebSocket time-outs set next take over.
            beast::get_lowest_layer(ws).expires_never();
            // No idle limit and no automatic pings: a peer may stay silent indefinitely, and
            // regular traffic comes from beat() alone.
            websocket::stream_base::timeout timeouts{kCloseTimeout, websocket::stream_base::none(), false};
            ws.set_option(timeouts);
            ws.read_message_max(kReadMessageMax);
            // One message goes out as one frame; masking works through a larger buffer than
            // the default 4 KiB so that large frames are not written in thousands of pieces.
            ws.auto_fragment(false);
            // With 1 MiB an 8 MiB frame is masked in about 8 pieces, against about 2,048 with the
            // default.
            ws.write_buffer_bytes(kMaskBufferBytes);
            // The headers are copied into the decorator. set() replaces a field of the same name,
            // so the last of several duplicates wins.
            auto add_headers = [headers = options.headers](websocket::request_type& req) {
                for (const auto& [name, value] : headers) req.set(name, value);
            };
            ws.set_option(websocket::stream_base::decorator(add_headers));
            // Parsing took the brackets off an IPv6 literal because the resolver wants it bare;
            // the Host header needs them back, as in "[::1]:8080".
            std::string host = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
            ws.async_handshake(host + ":" + url.port, url.target, [self](beast::error_code ec) {
                if (ec) return self->finish(ec);
                self->opened = true;
                // Runs before is_open is set, so whoever returns from wait_opened() sees its
                // effects. If it throws, the connection has already ended and nothing more may be
                // started.
                if (self->callbacks.on_open && !self->guarded(self->callbacks.on_open)) return;
                {
                    std::lock_guard lock(self->mu);
                    self->is_open = true;
                }
                self->cv.notify_all();
                self->read_next();
                // Frames queued while connecting go first; the heartbeat follows them.
                if (!self->close_requested) self->write_next();
                self->beat();
                // If a frame or the heartbeat is still being written, this returns at once and the
                // write's handler closes after the last frame.
                if (self->close_requested) self->maybe_close();
            });
        });
    }

    // Keeps one read outstanding. The next starts only after on_message has returned, so messages
    // arrive in order and a slow callback holds back reading.
    void read_next() {
        auto self = shared_from_this();
        with_stream([&](auto& ws) {
            ws.async_read(buffer, [self, &ws](beast::error_code ec, std::size_t) {
                if (ec) {
                    // The peer's close is a normal end: passing an empty error skips on_error and
                    // hands its code and reason to on_close.
                    if (ec == websocket::error::closed) {
                        self->finish({}, ws.reason().code,
                                     std::string(ws.reason().reason.data(), ws.reason().reason.size()));
                    } else {
                        self->finish(ec);
                    }
                    return;
                }
                std::string data = beast::buffers_to_string(self->buffer.data());
                // Without this the next message would be appended to the one just delivered.
                self->buffer.consume(self->buffer.size());
                bool binary = ws.got_binary();
                if (self->callbacks.on_message)
                    self->guarded([&] { self->callbacks.on_message(std::move(data), binary); });
                if (!self->finished) self->read_next();
            });
        });
    }

    // Queues one heartbeat and sets the timer for the next. An interval of zero suppresses even
    // the one at open.
    void beat() {
        if (options.heartbeat_interval.count() <= 0 || finished) return;
        bool text = !options.heartbeat_text.empty();
        {
            // The finished write subtracts what it wrote.
            std::lock_guard lock(mu);
            // Added without waiting for room, because waiting would block the very thread that
            // makes room. A text of "ping" adds 4 bytes, the empty binary frame none.
            queued_bytes += options.heartbeat_text.size();
        }
        enqueue(Frame{options.heartbeat_text, !text, {}}, 0);
        if (callbacks.on_heartbeat && !guarded(callbacks.on_heartbeat)) return;
        heartbeat.expires_after(options.heartbeat_interval);
        auto self = shared_from_this();
        heartbeat.async_wait([self](beast::error_code ec) {
            // end_connection() cancels the timer, which arrives here as an error and ends the
            // chain.
            if (!ec) self->beat();
        });
    }

    void enqueue(Frame frame, std::size_t) {
        if (finished) return;
        queue.push_back(std::move(frame));
        write_next();
    }

    // May be called at any time: it does nothing before the handshake, during another write or
    // once closing has begun. Each finished write calls it again, which drains the queue.
    void write_next() {
        if (!opened || writing || queue.empty() || finished || closing) return;
        writing = true;
        auto self = shared_from_this();
        with_stream([&](auto& ws) {
            // The stream keeps this setting between messages, so it is set for each frame.
            ws.binary(queue.front().binary);
            // A frame whose sender waits to hear it went out is not kept back.
            if (queue.size() > 1 && !queue.front().written) another_write_follows(ws);
            // The buffer points into the front frame. Appending to a deque does not move its
            // elements, and the frame is popped only in the handler.
            ws.async_write(asio::buffer(queue.front().data), [self](beast::error_code ec, std::size_t) {
                self->writing = false;
                if (self->finished) return;
                std::size_t size = self->queue.front().data.size();
                // Taken out before the pop destroys the frame; it is called further down, without
                // the lock and only if the write succeeded.
                std::function<void()> written = std::move(self->queue.front().written);
                self->queue.pop_front();
                {
                    std::lock_guard lock(self->mu);
                    self->queued_bytes -= size;
                }
                self->cv.notify_all();
                if (ec) return self->finish(ec);
                if (written && !self->guarded(written)) return;
                if (self->close_requested && self->queue.empty()) self->maybe_close();
                else self->write_next();
            });
        });
    }

    void maybe_close() {
        if (finished || closing) return;
        if (!opened) {
            // Still connecting: abandon the attempt.
            resolver.cancel();
            with_stream([](auto& ws) { beast::get_lowest_layer(ws).close(); });
            return;
        }
        // Nothing is lost by returning: the handler of the last write calls this again once the
        // queue is empty.
        if (writing || !queue.empty()) return;
        closing = true;
        auto self = shared_from_this();
        with_stream([&](auto& ws) {
            ws.async_close(websocket::close_code::normal, [self](beast::error_code ec) {
                if (ec) self->finish(ec);
                // Otherwise the pending read ends with "closed".
            });
        });
    }

    void finish(beast::error_code ec, int code = 0, std::string close_reason = {}) {
        if (finished) return;
        // After close() was requested, aborted operations, a closed socket or a time-out are
        // expected results of it, so on_close is called without on_error.
        bool quiet = close_requested && (ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor ||
                                         ec == beast::error::timeout);
        std::optional<std::string> error;
        if (ec && !quiet) error = ec.message();
        end_connection(error, code, std::move(close_reason));
    }

    void end_connection(const std::optional<std::string>& error, int code, std::string close_reason) {
        if (finished) return;
        // Set before the callbacks run, so nothing they trigger can end the connection a second
        // time.
        finished = true;
        heartbeat.cancel();
        {
            std::lock_guard lock(mu);
            // Stored before the callbacks, and the lock is released again, so on_close may itself
            // call close_reason() or running().
            reason = close_reason;
        }
        // Handlers run before the running flag drops: whoever waits for the end sees their effects.
        // The connection is ending anyway, so what they throw is dropped.
        auto quietly = [](auto&& f) {
            try {
                f();
            } catch (...) {}
        };
        if (error && callbacks.on_error) quietly([&] { callbacks.on_error(*error); });
        if (callbacks.on_close) quietly([&] { callbacks.on_close(code, close_reason); });
        queue.clear();
        with_stream([](auto& ws) {
            beast::error_code ignored;
            beast::get_lowest_layer(ws).socket().close(ignored);
        });
        {
            std::lock_guard lock(mu);
            is_running = false;
            queued_bytes = 0;
        }
        // Wakes senders blocked for room as well; they find the connection no longer running and
        // return false.
        cv.notify_all();
        // Nothing is left to do; Beast's own handshake timer would otherwise hold the I/O
        // thread (and whoever joins it) for its whole time-out after a refused upgrade.
        io.stop();
    }

    // True means the frame was accepted, not that it was written: it is dropped if the connection
    // ends first.
    bool send(std::string data, bool binary, std::function<void()> written = {}) {
        std::size_t size = data.size();
        {
            std::unique_lock lock(mu);
            if (!is_running) return false;
            // The I/O thread never waits here, since only its own writes free room. Frames sent
            // from callbacks can therefore exceed the limit.
            if (!io.get_executor().running_in_this_thread()) {
                cv.wait(lock, [&] {
                    // With the 8 MiB limit, 3 MiB waits behind 6 MiB already queued. A 20 MiB
                    // frame never fits, so it is let through once the queue is empty rather than
                    // waiting forever.
                    return !is_running || queued_bytes == 0 || queued_bytes + size <= options.max_queued_bytes;
                });
            }
            // The wait also ends when the connection does, so the flag is checked again.
            if (!is_running) return false;
            queued_bytes += size;
        }
        auto self = shared_from_this();
        asio::post(io, [self, frame = Frame{std::move(data), binary, std::move(written)}, size]() mutable {
            if (self->finished) return;
            self->enqueue(std::move(frame), size);
        });
        return true;
    }
};

WebSocketClient::WebSocketClient(std::string url, WebSocketCallbacks callbacks, WebSocketOptions options)
    : impl_(std::make_shared<Impl>()) {
    impl_->url = parse_websocket_url(url);
    impl_->callbacks = std::move(callbacks);
    impl_->options = std::move(options);
    // Comes last because it reads both the address and the options.
    impl_->setup();
}

WebSocketClient::~WebSocketClient() {
    if (!impl_->thread.joinable()) return;
    close();
    // Waits up to 12 s for an orderly close; stopping the loop makes run() return, so the join
    // cannot hang on a silent peer.
    if (!wait_ended(kCloseTimeout + std::chrono::seconds(2))) impl_->io.stop();
    impl_->thread.join();
    // Handlers posted after the loop ended hold the state alive: run them out.
    impl_->io.restart();
    impl_->io.poll();
}

void WebSocketClient::start() {
    {
        std::lock_guard lock(impl_->mu);
        // Set before the thread exists, so a send right after start() is accepted and queued until
        // the handshake is done.
        impl_->is_running = true;
    }
    auto impl = impl_;
    impl_->thread = std::thread([impl] {
        impl->run();
        {
            std::lock_guard lock(impl->mu);
            // Repeated here because run() can also return without end_connection(), as when the
            // destructor stops the loop.
            impl->is_running = false;
            impl->ended = true;
        }
        impl->cv.notify_all();
    });
}

bool WebSocketClient::running() const {
    std::lock_guard lock(impl_->mu);
    return impl_->is_running;
}

// Before start() nothing sets the flag, so this waits out the whole limit and returns false.
bool WebSocketClient::wait_ended(std::chrono::milliseconds limit) {
    std::unique_lock lock(impl_->mu);
    return impl_->cv.wait_for(lock, limit, [&] { return impl_->ended; });
}

bool WebSocketClient::wait_opened(std::chrono::milliseconds limit) {
    std::unique_lock lock(impl_->mu);
    impl_->cv.wait_for(lock, limit, [&] { return impl_->is_open || impl_->ended || !impl_->is_running; });
    // is_open stays set after the end, so the running flag has to be checked too.
    return impl_->is_open && impl_->is_running;
}

bool WebSocketClient::send_text(std::string data) { return impl_->send(std::move(data), false); }

bool WebSocketClient::send_text(std::string data, std::function<void()> written) {
    return impl_->send(std::move(data), false, std::move(written));
}

bool WebSocketClient::send_binary(std::string data) { return impl_->send(std::move(data), true); }

void WebSocketClient::close() {
    if (!impl_->thread.joinable()) return;
    auto impl = impl_;
    // Posted so that the flags are touched on the I/O thread only, and behind frames posted
    // earlier.
    asio::post(impl_->io, [impl] {
        impl->close_requested = true;
        impl->maybe_close();
    });
}

std::string WebSocketClient::close_reason() const {
    std::lock_guard lock(impl_->mu);
    return impl_->reason;
}

}  // namespace ds::transport
