#pragma once
// Writes and hashes the bytes of the file being uploaded on one connection, on a thread of its
// own: the connection's strand goes on receiving the next frame while the last one is written
// and hashed. Frames are taken over whole, never copied. Small frames, arriving while nothing
// is pending, are written on the caller's thread: handing them over would cost more.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "util/md5.h"
#include "websocket_handler.h"

namespace ds::platform {

class UploadSink {
public:
    UploadSink() = default;
    ~UploadSink();
    UploadSink(const UploadSink&) = delete;
    UploadSink& operator=(const UploadSink&) = delete;

    // Starts a file: the first `keep` bytes of an existing file are kept (and hashed), or the
    // file is created empty when keep is 0. False when it cannot be opened.
    bool open(const std::filesystem::path& file, long long keep);
    void add(std::unique_ptr<FrameBytes> frame);
    void add(std::string_view bytes);
    // Waits for what is pending and closes the file; false when a write failed.
    bool close();
    // True once a write has failed (seen from the caller's side as soon as it happened).
    bool failed() const { return failed_.load(); }
    // The digest of the file's bytes; after close().
    std::string digest() { return hash_.finish_hex(); }

private:
    void write(std::string_view bytes);  // the worker, or the caller when nothing is pending
    void drain();
    void run();

    std::ofstream out_;
    util::Md5Stream hash_;
    std::atomic<bool> failed_{false};

    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::unique_ptr<FrameBytes>> queue_;
    std::size_t queued_bytes_ = 0;
    bool busy_ = false;  // the worker holds a frame
    bool stop_ = false;
    std::thread worker_;
};

}  // namespace ds::platform
