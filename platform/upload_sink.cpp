#include "upload_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "util/unnamed_file.h"
#include "util/write_fully.h"

namespace ds::platform {
namespace {

// Frames below this size are written where they arrive; larger ones go to the lanes.
constexpr std::size_t kHandOverBytes = 256U * 1024U;
// The receiving side waits while this much is pending in a lane, so a slow disk slows the
// connection instead of filling memory.
constexpr std::size_t kPendingBytes = 16U * 1024U * 1024U;

}  // namespace

UploadSink::~UploadSink() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    cv_.notify_all();
    for (Lane* lane : {&write_lane_, &hash_lane_})
        if (lane->worker.joinable()) lane->worker.join();
    if (fd_ >= 0) ::close(fd_);
}

bool UploadSink::open(const std::filesystem::path& file, long long keep) {
    close();
    failed_ = false;
    hash_.restart();
    path_ = file;
    if (keep > 0) hash_.update_from_file(file, keep);
    if (keep == 0) {
        fd_ = util::open_unnamed_file(file.parent_path(), 0644);
        unnamed_ = fd_ >= 0;
        // A missing directory is the caller's to make; any other refusal gets a named file.
        if (fd_ < 0 && errno == ENOENT) return false;
    }
    if (fd_ < 0) fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (keep > 0 ? O_APPEND : O_TRUNC), 0644);
    return fd_ >= 0;
}

void UploadSink::write(std::string_view bytes) {
    if (!failed_ && util::write_fully(fd_, bytes) != 0) failed_ = true;
}

void UploadSink::add(std::unique_ptr<FrameBytes> frame) {
    const std::size_t size = frame->view().size();
    std::unique_lock lock(mu_);
    if (size < kHandOverBytes && idle(write_lane_) && idle(hash_lane_)) {
        lock.unlock();
        write(frame->view());
        hash(frame->view());
        return;
    }
    auto fits = [&](const Lane& lane) { return lane.queued_bytes == 0 || lane.queued_bytes + size <= kPendingBytes; };
    cv_.wait(lock, [&] { return fits(write_lane_) && fits(hash_lane_); });
    std::shared_ptr<const FrameBytes> shared(std::move(frame));
    // Plain variables, not structured bindings: clang 14 cannot capture those.
    for (const auto& entry : {std::pair{&write_lane_, &UploadSink::write}, std::pair{&hash_lane_, &UploadSink::hash}}) {
        Lane* lane = entry.first;
        auto work = entry.second;
        lane->queue.push_back(shared);
        lane->queued_bytes += size;
        if (!lane->worker.joinable()) lane->worker = std::thread([this, lane, work] { run(*lane, work); });
    }
    lock.unlock();
    cv_.notify_all();
}

void UploadSink::add(std::string_view bytes) {
    drain();
    write(bytes);
    hash(bytes);
}

void UploadSink::drain() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return idle(write_lane_) && idle(hash_lane_); });
}

bool UploadSink::finish() {
    drain();
    if (fd_ < 0) return false;
    if (unnamed_) return !failed_;
    bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return closed && !failed_;
}

std::error_code UploadSink::place(const std::filesystem::path& at) {
    std::error_code ec;
    if (unnamed_ && fd_ >= 0) {
        ec = util::place_unnamed_file(fd_, at, path_);
        if (!ec) close();
        return ec;
    }
    std::filesystem::rename(path_, at, ec);
    return ec;
}

void UploadSink::close() {
    drain();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    unnamed_ = false;
}

void UploadSink::run(Lane& lane, void (UploadSink::*work)(std::string_view)) {
    std::unique_lock lock(mu_);
    for (;;) {
        cv_.wait(lock, [&] { return stop_ || !lane.queue.empty(); });
        if (lane.queue.empty()) return;  // stopping, nothing left
        std::shared_ptr<const FrameBytes> frame = std::move(lane.queue.front());
        lane.queue.pop_front();
        lane.busy = true;
        lock.unlock();
        const std::size_t size = frame->view().size();
        (this->*work)(frame->view());
        frame.reset();  // the last lane done with it hands the buffer back
        lock.lock();
        lane.queued_bytes -= size;
        lane.busy = false;
        cv_.notify_all();
    }
}

}  // namespace ds::platform
