/*
 * Accepts TCP connections on several ports and serves HTTP and WebSocket traffic on them, leaving
 * the content of the answers to a RequestHandler. A Listener gives each accepted socket to an
 * HttpSession, which reads a header and perhaps a body, asks the handler, writes the answer and
 * starts again on the same connection. An upgrade request moves the socket into a WsSession, which
 * reads frames in a loop and sends from a queue. Handlers reach that session through a WsPeer,
 * whose sending calls are posted to the session's strand, so the queue needs no lock. The
 * HttpServer constructor binds the ports, and run() starts accepting.
 */
#include "http_server.h"

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "util/coalescing_stream.h"
#include "util/utf8.h"

namespace ds::platform {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// Bounds one whole incoming message through read_message_max; a larger one makes the read fail,
// and on_read then ends the connection.
constexpr std::size_t kMessageLimit = 64U * 1024U * 1024U;  // file frames are 4 MiB
// Set as one deadline and not renewed as data arrives: waiting for the next request, its header
// and its body share 600 seconds, and writing the answer gets a fresh 600.
constexpr auto kIdleTimeout = std::chrono::seconds(600);
// After refusing a request whose body was not read, the rest of it is read and dropped for
// this long, so the client gets to read the answer instead of a reset connection.
constexpr auto kLingerTimeout = std::chrono::seconds(5);
constexpr std::size_t kCloseReasonBytes = 123;  // what a close frame can carry

// The answer when the platform itself failed and no route could say more.
constexpr const char* kInternalErrorBody = "{\"code\": 500, \"msg\": \"服务内部错误\", \"data\": null}";

// A null e stands for a thrown object that is not a std::exception, as the catch (...) blocks pass
// it.
void report_failure(const char* where, const std::exception* e) {
    std::cerr << "ds-platform: " << where << " failed: " << (e ? e->what() : "unknown exception") << std::endl;
}

std::string lower(std::string_view text) {
    std::string out(text);
    // std::tolower is undefined for negative values, which bytes above 0x7F become where char is
    // signed, hence the unsigned parameter.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The request line and headers; the body is added once it has been read.
HttpRequest to_request(const http::request_header<>& req, const tcp::socket& socket) {
    HttpRequest out;
    out.method = std::string(req.method_string());
    out.target = std::string(req.target());
    for (const auto& field : req) {
        // When a name repeats, the map keeps the last value, while header_list keeps each
        // occurrence in order and in its original case.
        out.headers[lower(field.name_string())] = std::string(field.value());
        out.header_list.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    // A client that has already gone has no remote endpoint. The error code form leaves peer empty
    // or port 0 then, instead of throwing.
    beast::error_code ec;
    auto remote = socket.remote_endpoint(ec);
    if (!ec) out.peer = remote.address().to_string();
    auto local = socket.local_endpoint(ec);
    if (!ec) out.port = local.port();
    // Comes after target is set, because path and query are derived from it.
    parse_target(out);
    return out;
}

// ---- WebSocket connection -------------------------------------------------------------------

class WsSession;

// Receive buffers of binary frames come back here once their frame is done with, so that an
// upload cycles through a few buffers instead of having fresh memory faulted in for every frame
// (freed 4 MiB blocks mostly go back to the system at once).
class FrameBufferPool {
public:
    // An empty pool yields a buffer without memory; on_read reserves the room, so take() itself
    // allocates nothing.
    beast::flat_buffer take() {
        std::lock_guard lock(mu_);
        if (free_.empty()) return {};
        beast::flat_buffer buffer = std::move(free_.back());
        free_.pop_back();
        return buffer;
    }
    void give_back(beast::flat_buffer&& buffer) {
        // The early return frees nothing itself: the memory goes when the caller's buffer is
        // destroyed. The same holds when the pool is already full.
        if (buffer.capacity() > kLargestKept) return;  // an unusually large frame's memory goes
        // Empties the buffer but keeps its capacity; otherwise the next frame would be appended
        // after the old bytes.
        buffer.consume(buffer.size());
        std::lock_guard lock(mu_);
        if (free_.size() < kKept) free_.push_back(std::move(buffer));
    }

private:
    // Enough for the frames an upload sink holds pending (16 MiB) plus the one being received.
    static constexpr std::size_t kKept = 6;
    // 8 MiB, so a 4 MiB frame's buffer is kept even if it grew to twice that size. With kKept at
    // 6, a connection's idle pool holds at most 48 MiB.
    static constexpr std::size_t kLargestKept = 8U << 20;
    // Needed because a handler may release a frame on another thread while the session's strand
    // takes a buffer.
    std::mutex mu_;
    std::vector<beast::flat_buffer> free_;
};

// A binary frame's receive buffer, owned by whoever handles the frame, then reused.
class ReceivedFrame : public FrameBytes {
public:
    // Shares ownership of the pool, since a handler may keep the frame longer than the session
    // lives.
    ReceivedFrame(beast::flat_buffer&& buffer, std::shared_ptr<FrameBufferPool> pool)
        : buffer_(std::move(buffer)), pool_(std::move(pool)) {}
    ~ReceivedFrame() override { pool_->give_back(std::move(buffer_)); }
    // The view points into buffer_ and is valid only while this object exists; afterwards the same
    // memory may hold another frame.
    std::string_view view() const override {
        auto data = buffer_.data();
        return {static_cast<const char*>(data.data()), data.size()};
    }

private:
    beast::flat_buffer buffer_;
    std::shared_ptr<FrameBufferPool> pool_;
};

// The handler's grip on its connection. It holds the session weakly, because the session owns both
// the handler and this peer, and a strong pointer back would keep all of them alive forever. Once
// the session is gone the calls do nothing. While it exists, the posted lambda holds it until it
// has run.
class WsPeer : public WebSocketPeer {
public:
    explicit WsPeer(std::weak_ptr<WsSession> session) : session_(std::move(session)) {}
    void send_text(std::string text) override;
    void send_binary(std::string bytes) override;
    void close(unsigned short code, std::string reason) override;
    void drop() override;
    void drop_after_queued() override;
    void post_after(std::chrono::milliseconds delay, std::function<void()> fn) override;
    void post_when_queued_below(std::size_t bytes, std::function<void()> fn) override;
    void post(std::function<void()> fn) override;
    bool is_open() const override;

private:
    std::weak_ptr<WsSession> session_;
};

// One WebSocket connection. Pending asynchronous operations keep it alive through
// shared_from_this, so it disappears when none is left and no one else holds it. At most one
// message write is in flight (writing_), as Beast requires, and the rest wait in queue_. closing_
// means nothing more may be queued; ended_ means the handler has been told or is being told.
class WsSession : public std::enable_shared_from_this<WsSession> {
public:
    explicit WsSession(beast::tcp_stream&& stream) : ws_(std::move(stream)) {}

    void start(const http::request<http::empty_body>& req, RequestHandler& handler, const HttpRequest& request) {
        // Made here and not in the constructor, because weak_from_this yields an empty pointer
        // until a shared_ptr owns the object.
        peer_ = std::make_shared<WsPeer>(weak_from_this());
        HttpResponse refusal;
        try {
            handler_ = handler.upgrade(request, peer_, refusal);
        } catch (const std::exception& e) {
            report_failure("WebSocket upgrade", &e);
            handler_.reset();
            refusal = HttpResponse{500, "application/json", kInternalErrorBody};
        }
        // No handler means the upgrade is declined. The handshake has not begun yet, so an
        // ordinary HTTP answer can still be sent.
        if (!handler_) {
            refuse(refusal);
            return;
        }
        ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        ws_.read_message_max(kMessageLimit);
        ws_.auto_fragment(false);  // one message, one frame, as file transfers expect
        ws_.async_accept(req, beast::bind_front_handler(&WsSession::on_accept, shared_from_this()));
    }

    // Everything below runs on the stream's strand.
    void enqueue(int kind, std::string payload, unsigned short code = 0) {
        if (closing_ || ended_) return;
        if (kind == kClose || kind == kDrop) closing_ = true;
        queued_bytes_ += payload.size();
        queue_.push_back(Outgoing{kind, std::move(payload), code});
        if (!writing_ && accepted_) write_next();
    }

    // Does not call finish(): closing the socket makes the pending read fail, and on_read then
    // reports the end to the handler with code 0.
    void drop_now() {
        if (ended_) return;
        closing_ = true;
        beast::error_code ec;
        auto& socket = beast::get_lowest_layer(ws_).socket();
        socket.shutdown(tcp::socket::shutdown_both, ec);
        socket.close(ec);
    }

    void schedule(std::chrono::milliseconds delay, std::function<void()> fn) {
        auto timer = std::make_shared<net::steady_timer>(ws_.get_executor(), delay);
        // The lambda holds the timer, which would otherwise be destroyed on return and cancel the
        // wait. It also holds the session for the whole delay, so the ended_ check keeps fn from
        // running on a finished connection.
        timer->async_wait([self = shared_from_this(), timer, fn = std::move(fn)](beast::error_code ec) {
            if (!ec && !self->ended_) self->guarded("WebSocket timer", fn);
        });
    }

    // Runs fn at once if the queue is already short enough, otherwise parks it for
    // wake_drain_waiters. The comparison is strict: with a limit of 8 MiB, exactly 8 MiB queued
    // still waits. Waiters left when the connection ends are discarded without being called.
    void when_queued_below(std::size_t bytes, std::function<void()> fn) {
        if (ended_) return;
        if (queued_bytes_ < bytes) guarded("WebSocket send window", fn);
        else drain_waiters_.emplace_back(bytes, std::move(fn));
    }

    // Reads only atomics, since WsPeer::is_open calls it without going through the strand. It
    // turns false as soon as a close is queued, even though earlier frames may still be leaving.
    bool open() const { return !closing_.load() && !ended_.load(); }
    auto executor() { return ws_.get_executor(); }

    static constexpr int kText = 0;
    static constexpr int kBinary = 1;
    static constexpr int kClose = 2;
    static constexpr int kDrop = 3;

private:
    struct Outgoing {
        int kind;
        std::string payload;
        unsigned short code;
    };

    void refuse(const HttpResponse& refusal) {
        // A status of 0 becomes 404. The response is held by a shared_ptr captured in the
        // completion lambda, because async_write refers to it until the write is done.
        auto res = std::make_shared<http::response<http::string_body>>(
            static_cast<http::status>(refusal.status ? refusal.status : 404), 11);
        res->set(http::field::content_type, refusal.content_type);
        res->body() = refusal.body;
        res->keep_alive(false);
        res->prepare_payload();
        // Goes to the layer beneath the WebSocket stream, as this is plain HTTP and not a frame.
        http::async_write(ws_.next_layer(), *res, [self = shared_from_this(), res](beast::error_code, std::size_t) {
            beast::error_code ec;
            beast::get_lowest_layer(self->ws_).socket().shutdown(tcp::socket::shutdown_send, ec);
        });
    }

    // Runs one handler callback; a failure closes this connection with 1011 and the reason,
    // never the process.
    template <class F>
    void guarded(const char* where, F&& fn) {
        try {
            fn();
        } catch (const std::exception& e) {
            report_failure(where, &e);
            // Goes through the normal queue, so frames queued earlier are sent before the close.
            // If a close is already queued, this one is ignored and the first reason stands.
            enqueue(kClose, std::string("服务内部错误: ") + e.what(), 1011);
        } catch (...) {
            report_failure(where, nullptr);
            enqueue(kClose, "服务内部错误", 1011);
        }
    }

    void on_accept(beast::error_code ec) {
        if (ec) {
            finish(0, "");
            return;
        }
        // Set before on_open runs, so that a failure in it can send its close frame at once
        // through enqueue.
        accepted_ = true;
        guarded("WebSocket open", [&] { handler_->on_open(); });
        // Sends what was queued during the handshake, unless a failing on_open has already started
        // a write.
        if (!queue_.empty() && !writing_) write_next();
        read();
    }

    void read() { ws_.async_read(buffer_, beast::bind_front_handler(&WsSession::on_read, shared_from_this())); }

    void on_read(beast::error_code ec, std::size_t) {
        if (ec) {
            if (ec == websocket::error::closed) {
                const auto& reason = ws_.reason();
                // Only a proper close frame supplies a code and reason; other read errors, such as
                // a lost connection or a timeout, are reported as code 0.
                finish(reason.code, std::string(reason.reason.data(), reason.reason.size()));
            } else {
                finish(0, "");
            }
            return;
        }
        // Frames are never copied: a text frame is read where it was received, a binary frame's
        // buffer is handed to the handler whole and the next frame gets a buffer of its own (a
        // returned one when there is one), with room for one as large up front, so that it does
        // not grow (and move) on the way.
        std::size_t size = buffer_.size();
        if (!ended_) {
            // An empty binary frame takes this path too, as there is no buffer worth handing over.
            // The payload view refers to buffer_, which is emptied below, so a handler must copy
            // what it wants to keep.
            if (ws_.got_text() || size == 0) {
                auto data = buffer_.data();
                std::string_view payload(static_cast<const char*>(data.data()), data.size());
                if (ws_.got_text()) guarded("WebSocket text frame", [&] { handler_->on_text(payload); });
                else guarded("WebSocket binary frame", [&] { handler_->on_binary(payload); });
            } else {
                // size was taken before this move, which leaves buffer_ empty. After a 4 MiB frame
                // the replacement is reserved at 4 MiB, so a next frame of equal size fits without
                // reallocation.
                auto frame = std::make_unique<ReceivedFrame>(std::move(buffer_), frame_pool_);
                buffer_ = frame_pool_->take();
                buffer_.reserve(size);
                guarded("WebSocket binary frame", [&] { handler_->on_binary_frame(std::move(frame)); });
            }
        }
        // Makes room after a text frame; after a handed-over binary frame the new buffer is
        // already empty and this changes nothing.
        buffer_.consume(buffer_.size());
        // The next read starts only after the handler returns, so frames reach it one at a time
        // and in order, and a slow handler slows the sender down.
        if (!ended_) read();
    }

    // Sends the front of queue_ and is called again by each successful frame write until the queue
    // is empty. The front stays in the queue while it is written. With A, B and a close queued, A
    // is announced as having a follower, B is not, and the close comes last.
    void write_next() {
        if (queue_.empty() || ended_) {
            writing_ = false;
            return;
        }
        writing_ = true;
        Outgoing& front = queue_.front();
        // Reached only after the earlier frames were written, which is what separates
        // drop_after_queued from drop.
        if (front.kind == kDrop) {
            queue_.clear();
            queued_bytes_ = 0;
            writing_ = false;
            drop_now();
            return;
        }
        if (front.kind == kClose) {
            websocket::close_reason reason(front.code ? front.code
                                                      : static_cast<std::uint16_t>(websocket::close_code::normal));
            // The reason field has a fixed capacity of 123 bytes and a longer text would not fit,
            // so it is cut first.
            auto text = util::utf8_prefix_bytes(front.payload, kCloseReasonBytes);
            reason.reason.assign(text.data(), text.size());
            ws_.async_close(reason, [self = shared_from_this()](beast::error_code ec) {
                self->queue_.clear();
                self->queued_bytes_ = 0;
                self->writing_ = false;
                // The closing handshake is over (or failed): the connection has ended, whatever
                // the pending read reports later.
                if (ec) {
                    self->finish(0, "");
                } else {
                    const auto& answer = self->ws_.reason();
                    self->finish(answer.code, std::string(answer.reason.data(), answer.reason.size()));
                }
            });
            return;
        }
        // Chooses text or binary for the next message; the setting persists on the stream, so it
        // is made for each frame.
        ws_.text(front.kind == kText);
        // Frames already waiting behind this one leave with it in one write; what goes before a
        // close or a cut leaves on its own.
        if (queue_.size() > 1 && (queue_[1].kind == kText || queue_[1].kind == kBinary))
            ws_.next_layer().another_write_follows();
        // The buffer refers to the string inside queue_. Adding to the back of a deque does not
        // move its elements, so enqueue may run during the write, but the front must not be popped
        // before completion.
        ws_.async_write(net::buffer(front.payload), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) {
                // A failed write only clears the queue; the handler learns of the end from the
                // pending read.
                self->queue_.clear();
                self->queued_bytes_ = 0;
                self->writing_ = false;
                return;
            }
            self->queued_bytes_ -= self->queue_.front().payload.size();
            self->queue_.pop_front();
            self->write_next();
            // Comes after queued_bytes_ was lowered. With 12 MiB queued and a limit of 8 MiB, one
            // 4 MiB frame sent leaves 8 and still waits; the second leaves 4 and the callback
            // runs.
            self->wake_drain_waiters();
        });
    }

    void wake_drain_waiters() {
        if (drain_waiters_.empty()) return;
        std::vector<std::function<void()>> ready;
        // Moves the waiters that are still blocked to the front; the others are taken out before
        // any callback runs, so the loop below never walks drain_waiters_ itself. std::partition
        // does not keep order, so callbacks may run in another order than they were registered.
        auto still_waiting = std::partition(drain_waiters_.begin(), drain_waiters_.end(),
                                            [this](const auto& waiter) { return queued_bytes_ >= waiter.first; });
        for (auto it = still_waiting; it != drain_waiters_.end(); ++it) ready.push_back(std::move(it->second));
        drain_waiters_.erase(still_waiting, drain_waiters_.end());
        for (auto& fn : ready)
            if (!ended_) guarded("WebSocket send window", fn);
    }

    // Both the close handshake and the failing read can arrive here. The exchange lets only the
    // first through, so on_close is called at most once.
    void finish(unsigned short code, std::string reason) {
        if (ended_.exchange(true)) return;
        drain_waiters_.clear();
        if (!handler_) return;
        try {
            handler_->on_close(code, reason);
        } catch (const std::exception& e) {
            report_failure("WebSocket close", &e);
        } catch (...) {
            report_failure("WebSocket close", nullptr);
        }
    }

    websocket::stream<util::CoalescingStream<beast::tcp_stream>> ws_;
    beast::flat_buffer buffer_;
    std::shared_ptr<FrameBufferPool> frame_pool_ = std::make_shared<FrameBufferPool>();
    std::unique_ptr<WebSocketHandler> handler_;
    std::shared_ptr<WsPeer> peer_;
    std::deque<Outgoing> queue_;
    // Raised in enqueue, lowered after each write, and reset whenever queue_ is cleared; the three
    // must stay in step or the waiters misjudge the backlog.
    std::size_t queued_bytes_ = 0;  // payload bytes in queue_, the frame being written included
    std::vector<std::pair<std::size_t, std::function<void()>>> drain_waiters_;
    bool writing_ = false;
    bool accepted_ = false;
    // Written on the strand but atomic, as is ended_, because is_open() may be asked from another
    // thread.
    std::atomic<bool> closing_{false};
    std::atomic<bool> ended_{false};
};

// Posting also means the frame is not yet queued on return, and a call made inside a handler
// callback takes effect after that callback.
void WsPeer::send_text(std::string text) {
    if (auto s = session_.lock())
        net::post(s->executor(),
                  [s, text = std::move(text)]() mutable { s->enqueue(WsSession::kText, std::move(text)); });
}

void WsPeer::send_binary(std::string bytes) {
    if (auto s = session_.lock())
        net::post(s->executor(),
                  [s, bytes = std::move(bytes)]() mutable { s->enqueue(WsSession::kBinary, std::move(bytes)); });
}

void WsPeer::close(unsigned short code, std::string reason) {
    if (auto s = session_.lock())
        net::post(s->executor(), [s, code, reason = std::move(reason)]() mutable {
            s->enqueue(WsSession::kClose, std::move(reason), code);
        });
}

// Overtakes queued frames, which are lost.
void WsPeer::drop() {
    if (auto s = session_.lock()) net::post(s->executor(), [s] { s->drop_now(); });
}

void WsPeer::drop_after_queued() {
    if (auto s = session_.lock()) net::post(s->executor(), [s] { s->enqueue(WsSession::kDrop, {}); });
}

void WsPeer::post_after(std::chrono::milliseconds delay, std::function<void()> fn) {
    if (auto s = session_.lock())
        net::post(s->executor(), [s, delay, fn = std::move(fn)]() mutable { s->schedule(delay, std::move(fn)); });
}

void WsPeer::post_when_queued_below(std::size_t bytes, std::function<void()> fn) {
    if (auto s = session_.lock())
        net::post(s->executor(),
                  [s, bytes, fn = std::move(fn)]() mutable { s->when_queued_below(bytes, std::move(fn)); });
}

// Runs fn on the strand even if the connection has ended, provided the session object still
// exists; it does not check ended_ as schedule does.
void WsPeer::post(std::function<void()> fn) {
    if (auto s = session_.lock()) net::post(s->executor(), [s, fn = std::move(fn)] { fn(); });
}

bool WsPeer::is_open() const {
    auto s = session_.lock();
    return s && s->open();
}

// ---- HTTP connection ------------------------------------------------------------------------

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket&& socket, RequestHandler& handler) : stream_(std::move(socket)), handler_(handler) {}

    void start() {
        // The accepting thread is that of loop 0, while this socket may belong to another loop, so
        // the first read is moved to the socket's own strand.
        net::dispatch(stream_.get_executor(), beast::bind_front_handler(&HttpSession::read, shared_from_this()));
    }

private:
    // The header first: the route and the credential decide whether, and how much of, the
    // body is read at all.
    void read() {
        // A parser serves one message only, so each request gets a new one. buffer_ is kept, as it
        // may already hold the start of the next request.
        head_.emplace();
        // Without this, Beast's default limit would reject a large declared body while reading the
        // header, before the route was asked.
        head_->body_limit(boost::none);  // the route's limit applies once the header is known
        stream_.expires_after(kIdleTimeout);
        http::async_read_header(stream_, buffer_, *head_,
                                beast::bind_front_handler(&HttpSession::on_header, shared_from_this()));
    }

    void on_header(beast::error_code ec, std::size_t) {
        if (ec) {
            // Also the normal end of a keep-alive connection: the client closed it or the idle
            // time ran out, so there is no one to answer.
            close();
            return;
        }
        try {
            version_ = head_->get().version();
            request_ = to_request(head_->get(), stream_.socket());
            if (websocket::is_upgrade(head_->get())) {
                // is_done() right after the header means there is no body, and an upgrade request
                // must not carry one.
                if (!head_->is_done()) return refuse_unread(400);
                // The WebSocket stream keeps its own timeouts, so the timer of the TCP stream has
                // to be off before it takes over.
                stream_.expires_never();
                // From here stream_ is moved from. This session starts no further operation and
                // goes away once the callback returns.
                auto session = std::make_shared<WsSession>(std::move(stream_));
                session->start(head_->release(), handler_, request_);
                return;
            }
            if (head_->is_done()) return answer(head_->keep_alive());
            // Asked with only the header data filled in. 0 means the body is not to be read;
            // otherwise it is the largest accepted size, so with a limit of 1000 a declared 1000
            // is read and 1001 is refused.
            std::uint64_t limit = handler_.body_limit(request_);
            auto declared = head_->content_length();
            request_.body_size = declared.value_or(0);
            if (limit == 0) {
                request_.body_state = HttpRequest::BodyState::NotRead;
                // The handler still composes the answer, guided by body_state. The connection
                // cannot be kept, because the unread body would be parsed as the next request.
                return answer(false);
            }
            if (declared && *declared > limit) {
                request_.body_state = HttpRequest::BodyState::TooLarge;
                return answer(false);
            }
            // Continues from the parsed header with a parser that stores the body. head_ is spent
            // after this until read() replaces it.
            body_.emplace(std::move(*head_));
            body_->body_limit(limit);  // chunked bodies are counted as they arrive
            http::async_read(stream_, buffer_, *body_,
                             beast::bind_front_handler(&HttpSession::on_body, shared_from_this()));
        } catch (const std::exception& e) {
            report_failure("HTTP request", &e);
            send(internal_failure(), false);
        }
    }

    void on_body(beast::error_code ec, std::size_t) {
        // Mostly the chunked case, where no size was declared and the limit is met on the way. The
        // size is unknown, hence 0, and the handler still gets to answer.
        if (ec == http::error::body_limit) {
            request_.body_state = HttpRequest::BodyState::TooLarge;
            request_.body_size = 0;
            return answer(false);
        }
        if (ec) {
            close();
            return;
        }
        request_.body = std::move(body_->get().body());
        request_.body_size = request_.body.size();
        answer(body_->keep_alive());
    }

    // Refused before the body was read: the connection ends after the answer.
    void refuse_unread(int status) {
        auto res = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(status), version_);
        res->set(http::field::server, "ds-platform");
        res->keep_alive(false);
        res->prepare_payload();
        write(res);
    }

    std::shared_ptr<http::response<http::string_body>> internal_failure() const {
        auto res = std::make_shared<http::response<http::string_body>>(http::status::internal_server_error, version_);
        res->set(http::field::server, "ds-platform");
        res->set(http::field::content_type, "application/json");
        res->body() = kInternalErrorBody;
        res->prepare_payload();
        return res;
    }

    // The handler runs on the thread of this loop, so while it works the other connections of the
    // loop wait.
    void answer(bool keep_alive) {
        HttpResponse reply;
        try {
            reply = handler_.handle(request_);
        } catch (const std::exception& e) {
            report_failure("HTTP request", &e);
            return send(internal_failure(), false);
        }
        if (reply.drop) {
            close();
            return;
        }
        auto res =
            std::make_shared<http::response<http::string_body>>(static_cast<http::status>(reply.status), version_);
        res->set(http::field::server, "ds-platform");
        res->set(http::field::content_type, reply.content_type);
        res->body() = std::move(reply.body);
        // Derives Content-Length from the body, so it has to follow the assignment of the body.
        res->prepare_payload();
        if (reply.delay_ms > 0) {
            auto timer =
                std::make_shared<net::steady_timer>(stream_.get_executor(), std::chrono::milliseconds(reply.delay_ms));
            // The error code is ignored, so the answer goes out however the wait ends. The lambda
            // keeps session, timer and response alive meanwhile.
            timer->async_wait([self = shared_from_this(), timer, res, keep_alive](beast::error_code) {
                self->send(res, keep_alive);
            });
            return;
        }
        send(res, keep_alive);
    }

    void send(std::shared_ptr<http::response<http::string_body>> res, bool keep_alive) {
        res->keep_alive(keep_alive);
        write(std::move(res));
    }

    void write(std::shared_ptr<http::response<http::string_body>> res) {
        stream_.expires_after(kIdleTimeout);
        // Capturing res keeps the response alive for the write. The next request is read only
        // after this completes, so pipelined requests are answered in order.
        http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
            if (ec) {
                self->close();
            } else if (!res->keep_alive()) {
                self->linger();
            } else {
                self->read();
            }
        });
    }

    // The answer is out; what the client still sends is read and dropped until it stops or
    // the time is up.
    void linger() {
        beast::error_code ec;
        // Ends only the sending side: the client sees the end of the answer, while its remaining
        // data can still be received.
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        // Set once and not renewed by drain(), so a client that keeps sending is still cut off
        // after 5 seconds in total.
        stream_.expires_after(kLingerTimeout);
        discard_.resize(64 * 1024);
        drain();
    }

    void drain() {
        stream_.async_read_some(net::buffer(discard_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            // Any error, including end of stream and the deadline, stops the loop; the last
            // reference to the session then goes and the socket closes.
            if (!ec) self->drain();
        });
    }

    void close() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::empty_body>> head_;
    std::optional<http::request_parser<http::string_body>> body_;
    HttpRequest request_;
    unsigned version_ = 11;
    std::vector<char> discard_;
    RequestHandler& handler_;
};

class Listener : public std::enable_shared_from_this<Listener> {
public:
    // `next_loop` names the event loop of each accepted connection.
    Listener(net::io_context& ioc, const tcp::endpoint& endpoint, RequestHandler& handler,
             std::function<net::io_context&()> next_loop)
        : acceptor_(net::make_strand(ioc)), handler_(handler), next_loop_(std::move(next_loop)) {
        // Each step runs only if the one before succeeded, so ec holds the first failure and the
        // message names the address and port.
        beast::error_code ec;
        acceptor_.open(endpoint.protocol(), ec);
        // Lets a restarted server bind while old connections of the same port are still in
        // TIME_WAIT.
        if (!ec) acceptor_.set_option(net::socket_base::reuse_address(true), ec);
        if (!ec) acceptor_.bind(endpoint, ec);
        if (!ec) acceptor_.listen(net::socket_base::max_listen_connections, ec);
        if (ec)
            throw std::runtime_error("cannot listen on " + endpoint.address().to_string() + ":" +
                                     std::to_string(endpoint.port()) + ": " + ec.message());
    }

    void start() { accept(); }
    // Closing aborts the pending accept, and on_accept then returns without starting another.
    void stop() {
        beast::error_code ec;
        acceptor_.close(ec);
    }

private:
    void accept() {
        // The loop is chosen when the accept is started, before a client connects. The strand
        // given here becomes the executor of the new socket.
        acceptor_.async_accept(net::make_strand(next_loop_()),
                               beast::bind_front_handler(&Listener::on_accept, shared_from_this()));
    }

    void on_accept(beast::error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted) return;
        if (!ec) {
            // Replies are gathered before they are written; the kernel holding back a short last
            // piece until the client acknowledges the data before it only adds latency.
            beast::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            std::make_shared<HttpSession>(std::move(socket), handler_)->start();
        }
        // Also reached after a failed accept, so one bad connection attempt does not end the
        // listening.
        accept();
    }

    tcp::acceptor acceptor_;
    RequestHandler& handler_;
    std::function<net::io_context&()> next_loop_;
};

}  // namespace

// One event loop per thread, and each connection stays on the loop it was given (round-robin):
// its handlers never move between threads, where every hand-over cost a wake-up of another
// thread, while several connections still spread over the cores. Loop 0 also accepts and
// takes the signals.
struct HttpServer::Impl {
    // Declared first and so destroyed last: the guards, signal set and listeners below refer to
    // these loops.
    std::vector<std::unique_ptr<net::io_context>> loops;
    // Keeps run() from returning on a loop that has no connection yet.
    std::vector<net::executor_work_guard<net::io_context::executor_type>> keep_running;
    std::atomic<std::size_t> next_loop{0};
    std::unique_ptr<net::signal_set> signals;
    std::vector<std::shared_ptr<Listener>> listeners;

    // Shared by all listeners. With 3 loops the results run 0, 1, 2, 0, and so on.
    net::io_context& pick_loop() { return *loops[next_loop.fetch_add(1) % loops.size()]; }
};

HttpServer::HttpServer(RequestHandler& handler, const std::string& address, const std::vector<unsigned short>& ports,
                       int threads)
    : impl_(std::make_unique<Impl>()) {
    // A thread count of zero or less still gives one loop. The hint of 1 tells Asio that a single
    // thread runs each.
    for (int i = 0; i < std::max(1, threads); ++i) {
        impl_->loops.push_back(std::make_unique<net::io_context>(1));
        impl_->keep_running.push_back(net::make_work_guard(*impl_->loops.back()));
    }
    impl_->signals = std::make_unique<net::signal_set>(*impl_->loops[0], SIGINT, SIGTERM);
    auto ip = net::ip::make_address(address);
    Impl* impl = impl_.get();
    // Listening begins here, so clients that connect before run() wait in the kernel's backlog. A
    // port that cannot be bound throws out of the constructor.
    for (unsigned short port : ports) {
        auto listener = std::make_shared<Listener>(*impl_->loops[0], tcp::endpoint(ip, port), handler,
                                                   [impl]() -> net::io_context& { return impl->pick_loop(); });
        impl_->listeners.push_back(listener);
    }
}

// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
HttpServer::~HttpServer() = default;

void HttpServer::run() {
    for (auto& listener : impl_->listeners) listener->start();
    impl_->signals->async_wait([this](beast::error_code, int) { stop(); });
    // A failure that escaped every handler costs its connection, never the server.
    auto serve = [](net::io_context& loop) {
        for (;;) {
            try {
                // Asio allows run() to be called again after an exception without a restart; a
                // normal return means the loop was stopped.
                loop.run();
                return;
            } catch (const std::exception& e) {
                report_failure("I/O handler", &e);
            } catch (...) {
                report_failure("I/O handler", nullptr);
            }
        }
    };
    std::vector<std::thread> pool;
    for (std::size_t i = 1; i < impl_->loops.size(); ++i) pool.emplace_back(serve, std::ref(*impl_->loops[i]));
    // Loop 0 runs on the calling thread, so run() blocks, and N loops need only N - 1 extra
    // threads.
    serve(*impl_->loops[0]);
    for (auto& t : pool) t.join();
}

void HttpServer::stop() {
    // Posted so that the listeners are closed on the thread that uses them, whichever thread calls
    // stop(). Stopping the loops does not wait for open connections: handlers that have not run
    // yet are left behind, and WebSocket peers get no close handshake.
    net::post(*impl_->loops[0], [this] {
        for (auto& listener : impl_->listeners) listener->stop();
        for (auto& loop : impl_->loops) loop->stop();
    });
}

}  // namespace ds::platform
