#pragma once
// Wrappers that write every WebSocket frame to the request log and apply the test faults
// of a connection (close with a reason after N frames, cut after N received bytes).
#include <optional>

#include "fault_injector.h"
#include "request_log.h"
#include "websocket_handler.h"

namespace ds::platform {

class LoggedPeer : public WebSocketPeer {
public:
    LoggedPeer(std::shared_ptr<WebSocketPeer> inner, RequestLog& log, std::string path)
        : inner_(std::move(inner)), log_(log), path_(std::move(path)) {}
    void send_text(std::string text) override;
    void send_binary(std::string bytes) override;
    void close(unsigned short code, std::string reason) override;
    void drop() override;
    void post_after(std::chrono::milliseconds delay, std::function<void()> fn) override {
        inner_->post_after(delay, std::move(fn));
    }
    bool is_open() const override { return inner_->is_open(); }

private:
    std::shared_ptr<WebSocketPeer> inner_;
    RequestLog& log_;
    std::string path_;
};

class LoggedHandler : public WebSocketHandler {
public:
    LoggedHandler(std::unique_ptr<WebSocketHandler> inner, std::shared_ptr<WebSocketPeer> peer, RequestLog& log,
                  std::string path, std::optional<Fault> fault)
        : inner_(std::move(inner)), peer_(std::move(peer)), log_(log), path_(std::move(path)), fault_(std::move(fault)) {}
    void on_open() override { inner_->on_open(); }
    void on_text(std::string_view text) override;
    void on_binary(std::string_view bytes) override;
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
    RequestLog& log_;
    std::string path_;
    std::optional<Fault> fault_;
    int frames_ = 0;
    long long bytes_ = 0;
    bool ended_by_fault_ = false;
    int received_frames_ = 0;
};

}  // namespace ds::platform
