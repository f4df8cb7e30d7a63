#pragma once
// Wrappers that write every WebSocket frame to the request log and apply the test faults
// of a connection (close with a reason after N frames, cut after N received or sent bytes, end a
// pulled file early).
#include <mutex>
#include <optional>

#include "connection_log.h"
#include "fault_injector.h"
#include "frame_log_lines.h"
#include "websocket_handler.h"

namespace ds::platform {

// A close reason as one close frame can carry it: at most 123 bytes, cut at a character
// boundary (a longer one cannot be sent at all).
std::string fit_close_reason(std::string reason);

class LoggedPeer : public WebSocketPeer {
public:
    LoggedPeer(std::shared_ptr<WebSocketPeer> inner, std::shared_ptr<ConnectionLog> log, const std::string& path,
               std::optional<Fault> fault = std::nullopt)
        : inner_(std::move(inner)), log_(std::move(log)), lines_(path), fault_(std::move(fault)) {}
    void send_text(std::string text) override;
    void send_binary(std::string bytes) override;
    void close(unsigned short code, std::string reason) override;
    void drop() override;
    void drop_after_queued() override { inner_->drop_after_queued(); }
    void post_after(std::chrono::milliseconds delay, std::function<void()> fn) override {
        inner_->post_after(delay, std::move(fn));
    }
    void post_when_queued_below(std::size_t bytes, std::function<void()> fn) override {
        inner_->post_when_queued_below(bytes, std::move(fn));
    }
    void post(std::function<void()> fn) override { inner_->post(std::move(fn)); }
    bool is_open() const override { return inner_->is_open(); }

private:
    void log_and_send_text(std::string text, bool by_fault);
    void log_and_send_binary(std::string bytes);
    void drop_by_fault();

    std::shared_ptr<WebSocketPeer> inner_;
    std::shared_ptr<ConnectionLog> log_;
    FrameLogLines lines_;
    // Faults on the sending side; sends may come from any thread.
    std::optional<Fault> fault_;
    std::mutex mutex_;
    long long sent_bytes_ = 0;       // binary bytes sent on this connection
    long long file_bytes_ = 0;       // binary bytes sent since the last START_FILE
    bool file_ended_early_ = false;  // the early END_FILE went out
    bool skipping_file_ = false;     // the rest of that file (up to its own END_FILE) is not sent
    bool dropped_ = false;
};

class LoggedHandler : public WebSocketHandler {
public:
    LoggedHandler(std::unique_ptr<WebSocketHandler> inner, std::shared_ptr<WebSocketPeer> peer,
                  std::shared_ptr<ConnectionLog> log, const std::string& path, std::optional<Fault> fault)
        : inner_(std::move(inner)),
          peer_(std::move(peer)),
          log_(std::move(log)),
          lines_(path),
          fault_(std::move(fault)) {}
    void on_open() override { inner_->on_open(); }
    void on_text(std::string_view text) override;
    void on_binary(std::string_view bytes) override;
    void on_binary_frame(std::unique_ptr<FrameBytes> frame) override;
    void on_close(unsigned short code, const std::string& reason) override;

private:
    // True when a fault closed the connection instead of handing the frame on.
    bool close_by_fault();
    // The frame-numbered faults: true when the frame is not to be handed on.
    bool end_at_frame();
    void reply_at_frame();
    void drop_by_fault();

    std::unique_ptr<WebSocketHandler> inner_;
    std::shared_ptr<WebSocketPeer> peer_;
    std::shared_ptr<ConnectionLog> log_;
    FrameLogLines lines_;
    std::optional<Fault> fault_;
    int frames_ = 0;
    long long bytes_ = 0;
    bool stopped_ = false;  // a fault or a refused frame ended the connection: later frames are dropped
    int received_frames_ = 0;
};

}  // namespace ds::platform
