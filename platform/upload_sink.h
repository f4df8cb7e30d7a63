#pragma once
// Writes and hashes the bytes of the file being uploaded on one connection. Large frames go to
// two threads of their own, one writing and one hashing the same frame, so that the connection's
// strand goes on receiving the next frame while the disk and the digest each take their time.
// Frames are taken over whole, never copied. Small frames, arriving while nothing is pending, are
// written and hashed on the caller's thread: handing them over would cost more.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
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

    // Starts a file: the first `keep` bytes of an existing file are kept (and hashed), or a new
    // empty file is written, without a name until placed, when keep is 0. False when it cannot
    // be opened, errno telling why.
    bool open(const std::filesystem::path& file, long long keep);
    void add(std::unique_ptr<FrameBytes> frame);
    void add(std::string_view bytes);
    // Waits for what is pending and ends the writing; false when a write failed.
    bool finish();
    // After finish(): gives the bytes the name `at`, replacing what is there, and closes the file.
    std::error_code place(const std::filesystem::path& at);
    // Closes the file: bytes not placed stay only at a name the file was opened with.
    void close();
    // True once a write has failed (seen from the caller's side as soon as it happened).
    bool failed() const { return failed_.load(); }
    // The digest of the file's bytes; after finish().
    std::string digest() { return hash_.finish_hex(); }

private:
    // One kind of work on the frames in order, on a thread started with the first frame.
    struct Lane {
        std::deque<std::shared_ptr<const FrameBytes>> queue;
        std::size_t queued_bytes = 0;
        bool busy = false;  // the worker holds a frame
        std::thread worker;
    };

    void write(std::string_view bytes);
    void hash(std::string_view bytes) { hash_.update(bytes); }
    bool idle(const Lane& lane) const { return lane.queue.empty() && !lane.busy; }
    void drain();
    void run(Lane& lane, void (UploadSink::*work)(std::string_view));

    std::filesystem::path path_;  // the name it was opened with
    bool unnamed_ = false;        // not written at path_ but without a name
    int fd_ = -1;                 // the write lane's, or the caller's while both lanes are idle
    util::Md5Stream hash_;        // the hash lane's, likewise
    std::atomic<bool> failed_{false};

    std::mutex mu_;
    std::condition_variable cv_;
    Lane write_lane_;
    Lane hash_lane_;
    bool stop_ = false;
};

}  // namespace ds::platform
