#include "util/coalescing_stream.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Stream = ds::util::CoalescingStream<tcp::socket>;

// A connected pair on loopback: the layer on one end, a plain socket on the other.
struct SocketPair {
    asio::io_context io;
    Stream stream{io};
    tcp::socket peer{io};

    SocketPair() {
        tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        stream.next_layer().connect(acceptor.local_endpoint());
        acceptor.accept(peer);
    }

    void write(const std::string& bytes, bool another_follows) {
        if (another_follows) stream.another_write_follows();
        boost::system::error_code result = asio::error::would_block;
        asio::async_write(stream, asio::buffer(bytes), [&](boost::system::error_code ec, std::size_t n) {
            result = ec;
            EXPECT_EQ(n, bytes.size());
        });
        io.restart();
        io.run();
        ASSERT_FALSE(result);
    }

    std::string read(std::size_t size) {
        std::string out(size, '\0');
        asio::async_read(stream, asio::buffer(out), [&](boost::system::error_code ec, std::size_t n) {
            EXPECT_FALSE(ec);
            out.resize(n);
        });
        io.restart();
        io.run();
        return out;
    }

    std::string peer_reads(std::size_t size) {
        std::string out(size, '\0');
        asio::read(peer, asio::buffer(out));
        return out;
    }
};

std::string pattern(std::size_t size, char seed) {
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>(seed + i % 97);
    return out;
}

TEST(CoalescingStream, KeptWritesLeaveInOrderWithTheFirstWriteThatIsNotKept) {
    SocketPair pair;
    pair.write("START_FILE:a:3", true);
    pair.write("abc", true);
    EXPECT_EQ(pair.peer.available(), 0U) << "kept writes are done for the sender but not yet sent";
    pair.write("END_FILE", false);
    EXPECT_EQ(pair.peer_reads(25), "START_FILE:a:3abcEND_FILE");

    // More than the layer keeps goes out at once, after what is kept.
    std::string large = pattern(Stream::kKeptLimit + 1, 'a');
    pair.write("x", true);
    pair.write(large, true);
    EXPECT_EQ(pair.peer_reads(1 + large.size()), "x" + large);
}

TEST(CoalescingStream, ReadsInSmallPiecesAndLargeReadsGetEveryByteInOrder) {
    SocketPair pair;
    std::string small = pattern(10000, 'k');
    std::string large = pattern(Stream::kReadAhead + 4096, 'q');
    asio::write(pair.peer, asio::buffer(small + large));

    std::string got;
    while (got.size() < small.size()) got += pair.read(7);         // served from what was read ahead
    got += pair.read(large.size() - (got.size() - small.size()));  // large: straight from the socket
    EXPECT_EQ(got, small + large);
}

// A read served from memory may complete within the call that started it, but only a few
// levels deep: a long run of them, each starting the next, never grows the stack without bound.
TEST(CoalescingStream, ARunOfReadsFromMemoryKeepsTheStackBounded) {
    SocketPair pair;
    std::string bytes = pattern(20000, 'r');
    asio::write(pair.peer, asio::buffer(bytes));
    std::string got;
    char c = 0;
    int depth = 0;
    int deepest = 0;
    std::function<void()> next = [&] {
        pair.stream.async_read_some(asio::buffer(&c, 1), [&](boost::system::error_code ec, std::size_t n) {
            deepest = std::max(deepest, ++depth);
            if (!ec && n == 1) got += c;
            if (!ec && got.size() < bytes.size()) next();
            --depth;
        });
    };
    next();
    pair.io.run();
    EXPECT_EQ(got, bytes);
    EXPECT_LE(deepest, 16);
}

}  // namespace
