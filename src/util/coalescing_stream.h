#pragma once

// Header-only: included by the two WebSocket translation units (client and platform) only.

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

#include <boost/asio/append.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_cat.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/websocket/teardown.hpp>

namespace ds::util {

// A stream layer for connections that carry runs of small WebSocket frames (a file's start
// line, its bytes, its end line, file after file), so that such a run costs a system call or
// two instead of several per file.
// - Writes: a small write is kept and sent with the next one when its sender has said that
//   another follows at once; any other write sends what is kept along with its own bytes.
// - Reads: a small read takes what the socket has, up to a buffer's worth, and the following
//   reads are served from it; a large read with nothing buffered goes straight to the socket,
//   so large frames are not copied.
template <class NextLayer>
class CoalescingStream {
public:
    using executor_type = typename NextLayer::executor_type;
    using next_layer_type = NextLayer;

    // Bytes kept at most before they go out anyway.
    static constexpr std::size_t kKeptLimit = 256U * 1024U;
    // Bytes read ahead at most; a read at least this large goes to the socket itself.
    static constexpr std::size_t kReadAhead = 256U * 1024U;

    template <class... Args>
    explicit CoalescingStream(Args&&... args) : next_(std::forward<Args>(args)...) {}

    executor_type get_executor() noexcept { return next_.get_executor(); }
    NextLayer& next_layer() noexcept { return next_; }
    const NextLayer& next_layer() const noexcept { return next_; }

    // The next write (only that one) may be kept to go out with the write after it.
    void another_write_follows() { another_follows_ = true; }

    template <class MutableBufferSequence, class ReadHandler>
    auto async_read_some(const MutableBufferSequence& buffers, ReadHandler&& handler) {
        return boost::asio::async_initiate<ReadHandler, void(boost::system::error_code, std::size_t)>(
            [this](auto handler, const MutableBufferSequence& into) { start_read(std::move(handler), into); }, handler,
            buffers);
    }

    template <class ConstBufferSequence, class WriteHandler>
    auto async_write_some(const ConstBufferSequence& buffers, WriteHandler&& handler) {
        return boost::asio::async_initiate<WriteHandler, void(boost::system::error_code, std::size_t)>(
            [this](auto handler, const ConstBufferSequence& bytes) { start_write(std::move(handler), bytes); }, handler,
            buffers);
    }

private:
    template <class Handler, class MutableBufferSequence>
    void start_read(Handler handler, const MutableBufferSequence& buffers) {
        if (ahead_at_ < ahead_size_) {
            std::size_t n = boost::asio::buffer_copy(
                buffers, boost::asio::buffer(ahead_.get() + ahead_at_, ahead_size_ - ahead_at_));
            ahead_at_ += n;
            complete_now(std::move(handler), n);
            return;
        }
        std::size_t wanted = boost::asio::buffer_size(buffers);
        if (wanted == 0 || wanted >= kReadAhead) {
            next_.async_read_some(buffers, std::move(handler));
            return;
        }
        if (!ahead_) ahead_ = std::make_unique<char[]>(kReadAhead);
        auto executor = boost::asio::get_associated_executor(handler, get_executor());
        next_.async_read_some(
            boost::asio::buffer(ahead_.get(), kReadAhead),
            boost::asio::bind_executor(executor, [this, handler = std::move(handler), buffers](
                                                     boost::system::error_code ec, std::size_t got) mutable {
                ahead_size_ = got;
                ahead_at_ = boost::asio::buffer_copy(buffers, boost::asio::buffer(ahead_.get(), got));
                std::move(handler)(ec, ahead_at_);
            }));
    }

    template <class Handler, class ConstBufferSequence>
    void start_write(Handler handler, const ConstBufferSequence& buffers) {
        std::size_t size = boost::asio::buffer_size(buffers);
        bool may_keep = another_follows_;
        another_follows_ = false;
        if (may_keep && kept_.size() + size <= kKeptLimit) {
            std::size_t at = kept_.size();
            kept_.resize(at + size);
            boost::asio::buffer_copy(boost::asio::buffer(&kept_[at], size), buffers);
            complete_now(std::move(handler), size);  // done as far as the sender is concerned
            return;
        }
        if (kept_.empty()) {
            next_.async_write_some(buffers, std::move(handler));
            return;
        }
        // What is kept goes first, then these bytes, in one write.
        auto executor = boost::asio::get_associated_executor(handler, get_executor());
        boost::asio::async_write(
            next_, boost::beast::buffers_cat(boost::asio::buffer(kept_), buffers),
            boost::asio::bind_executor(executor, [this, handler = std::move(handler), size](
                                                     boost::system::error_code ec, std::size_t) mutable {
                kept_.clear();
                std::move(handler)(ec, ec ? 0 : size);
            }));
    }

    // Completes a read served from memory, or a write kept in it. Up to kInlineDepth such
    // completions in a row run within the call, the rest are posted: a run of frames then costs
    // no trip through the event loop each, and the stack stays bounded. Safe because every user
    // of this layer starts a read or write as the last thing it does, and the handler holds the
    // connection (this layer included) until it has returned here.
    template <class Handler>
    void complete_now(Handler handler, std::size_t n) {
        if (inline_depth_ >= kInlineDepth) {
            boost::asio::post(get_executor(), boost::asio::append(std::move(handler), boost::system::error_code{}, n));
            return;
        }
        struct Nested {
            int& depth;
            explicit Nested(int& d) : depth(++d) {}
            ~Nested() { --depth; }
        } nested(inline_depth_);
        std::move(handler)(boost::system::error_code{}, n);
    }

    static constexpr int kInlineDepth = 8;

    NextLayer next_;
    std::unique_ptr<char[]> ahead_;  // allocated at the first small read
    std::size_t ahead_size_ = 0;
    std::size_t ahead_at_ = 0;
    std::string kept_;
    bool another_follows_ = false;
    int inline_depth_ = 0;  // completions running within the call that started them
};

// Closing a WebSocket over this layer closes the layer below it.
template <class NextLayer>
void teardown(boost::beast::role_type role, CoalescingStream<NextLayer>& stream, boost::system::error_code& ec) {
    using boost::beast::websocket::teardown;
    teardown(role, stream.next_layer(), ec);
}

template <class NextLayer, class TeardownHandler>
void async_teardown(boost::beast::role_type role, CoalescingStream<NextLayer>& stream, TeardownHandler&& handler) {
    using boost::beast::websocket::async_teardown;
    async_teardown(role, stream.next_layer(), std::forward<TeardownHandler>(handler));
}

}  // namespace ds::util
