#pragma once
// An MD5 digest fed on a thread of its own, so that hashing a large download overlaps with
// receiving and writing it. The bytes are copied in; at most a window of them waits at once,
// so a fast sender never piles up memory ahead of the hash.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "util/md5.h"

namespace ds::util {

class Md5Worker {
public:
    // Goes on from `start` (bytes already hashed, e.g. of a resumed file).
    explicit Md5Worker(Md5Stream start = {});
    ~Md5Worker();
    Md5Worker(const Md5Worker&) = delete;
    Md5Worker& operator=(const Md5Worker&) = delete;

    // Waits while the window is full.
    void update(std::string_view bytes);
    // Waits for the bytes still pending; the digest of all of them. Once only.
    std::string finish_hex();

private:
    void run();
    void stop();

    static constexpr std::size_t kWindow = 16U * 1024U * 1024U;

    Md5Stream md5_;  // touched by the worker only, until it has been joined
    std::mutex mu_;
    std::condition_variable changed_;
    std::deque<std::string> pending_;
    std::size_t pending_bytes_ = 0;  // the piece being hashed included
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace ds::util
