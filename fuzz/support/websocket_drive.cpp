#include "fuzz/support/websocket_drive.h"

#include <deque>
#include <memory>
#include <mutex>

#include "fuzz/support/fuzz_input.h"
#include "websocket_log.h"

namespace ds::fuzz {
namespace {

// Codes an endpoint may put in a close frame (1005, 1006 and 1015 are never sent).
bool sendable_close_code(unsigned short code) {
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

// Handlers may answer from a thread of their own (a connection's worker), so the peer is
// locked, and what it finds wrong is kept and reported on the driving thread.
class RecordingPeer : public platform::WebSocketPeer {
public:
    explicit RecordingPeer(WsTranscript& out) : out_(out) {}

    void send_text(std::string text) override { record(false, std::move(text)); }
    void send_binary(std::string bytes) override { record(true, std::move(bytes)); }
    void close(unsigned short code, std::string reason) override {
        std::lock_guard lock(mu_);
        if (!open_) return;
        if (!sendable_close_code(code)) broken_ = "close code that cannot be sent: " + std::to_string(code);
        if (reason.size() > 123) broken_ = "close reason longer than a close frame holds";
        open_ = false;
        out_.closed = true;
        out_.close_code = code;
        out_.close_reason = std::move(reason);
    }
    void drop() override {
        std::lock_guard lock(mu_);
        open_ = false;
        out_.dropped = true;
    }
    void post_after(std::chrono::milliseconds, std::function<void()> fn) override { post(std::move(fn)); }
    void post(std::function<void()> fn) override {
        std::lock_guard lock(mu_);
        posted_.push_back(std::move(fn));
    }
    bool is_open() const override {
        std::lock_guard lock(mu_);
        return open_;
    }

    // The work handlers posted, run as the strand would: in order, until none is left.
    template <class Guard>
    void run_posted(Guard&& guarded) {
        for (;;) {
            std::function<void()> fn;
            {
                std::lock_guard lock(mu_);
                if (posted_.empty() || ended_) break;
                fn = std::move(posted_.front());
                posted_.pop_front();
            }
            guarded(fn);
        }
        check();
    }
    void end() {
        std::lock_guard lock(mu_);
        ended_ = true;
    }
    // What the client answers a close with: the same code and reason, or nothing (0, "").
    std::pair<unsigned short, std::string> close_answer() const {
        std::lock_guard lock(mu_);
        if (!out_.closed) return {0, std::string()};
        return {out_.close_code, out_.close_reason};
    }
    void check() const {
        std::lock_guard lock(mu_);
        expect(broken_.empty(), broken_);
    }

private:
    void record(bool binary, std::string payload) {
        std::lock_guard lock(mu_);
        if (!open_) return;  // the session drops what is queued after a close
        out_.sent.push_back(Message{binary, std::move(payload)});
    }

    WsTranscript& out_;
    mutable std::mutex mu_;
    std::deque<std::function<void()>> posted_;
    std::string broken_;
    bool open_ = true;
    bool ended_ = false;
};

}  // namespace

WsTranscript drive_websocket(PlatformWorld& world, const std::string& target, std::vector<Message> messages) {
    const std::string storage = (world.data_dir() / "storage").string();
    for (auto& message : messages)
        for (size_t at = message.payload.find("@STORAGE@"); at != std::string::npos;
             at = message.payload.find("@STORAGE@", at + storage.size()))
            message.payload.replace(at, 9, storage);
    WsTranscript out;
    auto peer = std::make_shared<RecordingPeer>(out);
    platform::HttpResponse refusal;
    auto handler = world.app().upgrade(world.request("GET", target), peer, refusal);
    if (!handler) {
        expect(refusal.status >= 400, "an upgrade refused without an error status");
        world.expect_contained();
        return out;
    }
    out.upgraded = true;
    auto guarded = [&peer](const std::function<void()>& fn) {
        try {
            fn();
        } catch (const InvariantBroken&) {
            throw;
        } catch (const std::exception& e) {
            peer->close(1011, platform::fit_close_reason(std::string("服务内部错误: ") + e.what()));
        }
    };
    guarded([&] { handler->on_open(); });
    peer->run_posted(guarded);
    for (const auto& message : messages) {
        if (!peer->is_open()) break;
        if (message.binary) guarded([&] { handler->on_binary(message.payload); });
        else guarded([&] { handler->on_text(message.payload); });
        peer->run_posted(guarded);
    }
    peer->end();
    // The closing handshake answered with the same code, or the client went away.
    auto [code, reason] = peer->close_answer();
    try {
        handler->on_close(code, reason);
    } catch (const InvariantBroken&) {
        throw;
    } catch (const std::exception&) {
        // the session reports it and goes on
    }
    handler.reset();  // a handler with a worker finishes its work here
    peer->check();
    world.expect_contained();
    return out;
}

}  // namespace ds::fuzz
