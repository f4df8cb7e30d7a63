#include "upload_sink.h"

namespace ds::platform {
namespace {

// Frames below this size are written where they arrive; larger ones go to the worker.
constexpr std::size_t kHandOverBytes = 256U * 1024U;
// The receiving side waits while this much is pending, so a slow disk slows the connection
// instead of filling memory.
constexpr std::size_t kPendingBytes = 16U * 1024U * 1024U;

}  // namespace

UploadSink::~UploadSink() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    cv_.notify_all();
    if (worker_.joinable()) worker_.join();
}

bool UploadSink::open(const std::filesystem::path& file, long long keep) {
    drain();
    failed_ = false;
    hash_ = util::Md5Stream();
    if (keep > 0) {
        hash_.update_from_file(file, keep);
        out_.open(file, std::ios::binary | std::ios::app);
    } else {
        out_.open(file, std::ios::binary | std::ios::trunc);
    }
    return static_cast<bool>(out_);
}

void UploadSink::write(std::string_view bytes) {
    out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    hash_.update(bytes);
    if (!out_) failed_ = true;
}

void UploadSink::add(std::unique_ptr<FrameBytes> frame) {
    std::size_t size = frame->view().size();
    std::unique_lock lock(mu_);
    if (size < kHandOverBytes && queue_.empty() && !busy_) {
        lock.unlock();
        write(frame->view());
        return;
    }
    cv_.wait(lock, [&] { return queued_bytes_ == 0 || queued_bytes_ + size <= kPendingBytes; });
    queue_.push_back(std::move(frame));
    queued_bytes_ += size;
    if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
    lock.unlock();
    cv_.notify_all();
}

void UploadSink::add(std::string_view bytes) {
    drain();
    write(bytes);
}

void UploadSink::drain() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return queue_.empty() && !busy_; });
}

bool UploadSink::close() {
    drain();
    out_.close();
    return !out_.fail() && !failed_;
}

void UploadSink::run() {
    std::unique_lock lock(mu_);
    for (;;) {
        cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, nothing left
        std::unique_ptr<FrameBytes> frame = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        lock.unlock();
        write(frame->view());
        std::size_t size = frame->view().size();
        frame.reset();
        lock.lock();
        queued_bytes_ -= size;
        busy_ = false;
        cv_.notify_all();
    }
}

}  // namespace ds::platform
