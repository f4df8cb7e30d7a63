/*
 * Logs the frames of a connection in both directions and, when a fault is configured, cuts, closes
 * or alters the traffic at exact points. Outgoing frames pass through LoggedPeer, which counts
 * sent bytes under a mutex because senders may be on different threads. Incoming frames pass
 * through LoggedHandler, which logs a frame first, then asks the fault checks whether it ends
 * there, and only then hands it to the inner handler. Its counters need no lock, since its
 * callbacks run one at a time on the strand.
 */
#include "websocket_log.h"

#include <algorithm>

#include "json_input.h"
#include "util/utf8.h"

namespace ds::platform {
namespace {

constexpr unsigned short kInvalidPayload = 1007;
const char* const kTooDeep = "报文嵌套层数超过512";

// Adds the parsed JSON only when the whole text fits the logged size; a longer text is cut and its
// full size noted instead. LoggedHandler::on_text() reuses that parsed value.
void add_text(util::Json& entry, std::string_view text) {
    entry["text"] = std::string(util::utf8_prefix_bytes(text, kLoggedPayloadBytes));
    if (text.size() > kLoggedPayloadBytes) {
        entry["size"] = text.size();
        return;
    }
    auto parsed = parse_json_input(text);
    if (!parsed.is_discarded()) entry["json"] = parsed;
}

}  // namespace

std::string fit_close_reason(std::string reason) {
    constexpr std::size_t kMaxReason = 123;  // what a close frame can carry; the log shows what is sent
    return std::string(util::utf8_prefix_bytes(reason, kMaxReason));
}

// With a fault set, the caller already holds mutex_, which is not recursive, so this must not lock
// it again.
void LoggedPeer::log_and_send_text(std::string text, bool by_fault) {
    util::Json entry = util::Json::object();
    add_text(entry, text);
    if (by_fault) entry["fault"] = true;
    log_->write(lines_.line(FrameDirection::out, "text", entry));
    inner_->send_text(std::move(text));
}

void LoggedPeer::log_and_send_binary(std::string bytes) {
    log_->write(lines_.binary_line(FrameDirection::out, bytes.size()));
    inner_->send_binary(std::move(bytes));
}

void LoggedPeer::drop_by_fault() {
    util::Json entry = util::Json::object();
    entry["fault"] = true;
    entry["sent_bytes"] = sent_bytes_;
    log_->write(lines_.line(FrameDirection::out, "drop", entry));
    // Later sends see this flag and return without logging or sending, so the log ends with what
    // the client received.
    dropped_ = true;
    inner_->drop_after_queued();  // the bytes counted as sent do reach the client
}

void LoggedPeer::send_text(std::string text) {
    if (!fault_) return log_and_send_text(std::move(text), false);
    // Held through logging and sending, so the counters, the log and the queue agree on the order
    // of frames.
    std::lock_guard<std::mutex> lock(mutex_);
    if (dropped_) return;
    if (text.rfind("START_FILE:", 0) == 0) {
        file_bytes_ = 0;
    } else if (skipping_file_ && text.rfind("END_FILE", 0) == 0) {
        skipping_file_ = false;  // the early one already ended this file
        return;
    }
    log_and_send_text(std::move(text), false);
}

// Both limits shorten the frame, and a negative limit is off. With pull_end_file_after_bytes at
// 100 and 80 bytes of the file sent, a frame of 50 is cut to 20 and END_FILE follows. A file of
// exactly 100 bytes is left alone, because the test is for more than the limit.
void LoggedPeer::send_binary(std::string bytes) {
    if (!fault_) return log_and_send_binary(std::move(bytes));
    std::lock_guard<std::mutex> lock(mutex_);
    if (dropped_ || skipping_file_) return;
    long long size = static_cast<long long>(bytes.size());
    long long cut = size;
    bool end_file = false;
    long long end_at = fault_->pull_end_file_after_bytes;
    if (end_at >= 0 && !file_ended_early_ && file_bytes_ + size > end_at) {
        cut = end_at - file_bytes_;
        end_file = true;
    }
    long long drop_at = fault_->drop_after_sent_bytes;
    // Works on the size already cut for the early end. With a limit of 1000 and 900 sent, a frame
    // of 300 goes out as 100 bytes and the connection drops; merely reaching the limit is enough.
    bool drop = drop_at >= 0 && sent_bytes_ + cut >= drop_at;
    if (drop) cut = std::min(cut, drop_at - sent_bytes_);
    // Exactly the bytes up to the limit go out, so a test sees a precise partial file.
    if (cut > 0) {
        bytes.resize(static_cast<std::size_t>(cut));
        log_and_send_binary(std::move(bytes));
    }
    sent_bytes_ += cut;
    file_bytes_ += cut;
    // The drop wins when both limits fall in one frame: no END_FILE is sent then.
    if (drop) return drop_by_fault();
    if (end_file) {
        // Set once and not reset, so only one file per connection is ended early; skipping_file_
        // lasts until that file's own END_FILE.
        file_ended_early_ = true;
        skipping_file_ = true;
        log_and_send_text("END_FILE", true);
    }
}

void LoggedPeer::close(unsigned short code, std::string reason) {
    reason = fit_close_reason(std::move(reason));
    util::Json entry = util::Json::object();
    entry["code"] = code;
    entry["reason"] = reason;
    log_->write(lines_.line(FrameDirection::out, "close", entry));
    inner_->close(code, std::move(reason));
}

void LoggedPeer::drop() {
    log_->write(lines_.line(FrameDirection::out, "drop", util::Json::object()));
    inner_->drop();
}

bool LoggedHandler::close_by_fault() {
    if (stopped_) return true;
    // The frame that reaches the count is itself withheld: with close_after_frames at 3, two
    // frames are handed on and the third triggers the close. Frames are counted here only when a
    // close reason is set.
    if (!fault_ || fault_->close_reason.empty() || ++frames_ < fault_->close_after_frames) return false;
    util::Json entry = util::Json::object();
    entry["fault"] = true;
    entry["code"] = 1000;
    std::string reason = fit_close_reason(fault_->close_reason);
    entry["reason"] = reason;
    log_->write(lines_.line(FrameDirection::out, "close", entry));
    stopped_ = true;
    peer_->close(1000, reason);
    return true;
}

bool LoggedHandler::end_at_frame() {
    if (stopped_) return true;
    if (!fault_) return false;
    // Text and binary frames share this count, which starts at 1 for the first frame.
    ++received_frames_;
    if (received_frames_ == fault_->ws_cut_at_frame) {
        drop_by_fault();
        return true;
    }
    if (received_frames_ != fault_->ws_quiet_close_at_frame) return false;
    // Captures copies instead of this, because a delayed close may run after the handler is gone.
    auto close = [peer = peer_, log = log_, lines = lines_] {
        util::Json entry = util::Json::object();
        entry["fault"] = true;
        entry["code"] = 1000;
        entry["reason"] = "";
        log->write(lines.line(FrameDirection::out, "close", entry));
        peer->close(1000, "");
    };
    if (fault_->delay_ms > 0) {
        peer_->post_after(std::chrono::milliseconds(fault_->delay_ms), close);
        return true;
    }
    stopped_ = true;
    close();
    return true;
}

// Runs after the inner handler has had the frame, so whatever it sent during the callback is
// queued ahead of this reply.
void LoggedHandler::reply_at_frame() {
    if (!fault_ || stopped_ || received_frames_ != fault_->ws_reply_at_frame) return;
    util::Json entry = util::Json::object();
    entry["fault"] = true;
    add_text(entry, fault_->ws_reply_text);
    log_->write(lines_.line(FrameDirection::out, "text", entry));
    peer_->send_text(fault_->ws_reply_text);
}

void LoggedHandler::drop_by_fault() {
    util::Json entry = util::Json::object();
    entry["fault"] = true;
    entry["received_bytes"] = bytes_;
    log_->write(lines_.line(FrameDirection::out, "drop", entry));
    // Frames still delivered after the cut are logged but go no further, since both fault checks
    // return true from here on.
    stopped_ = true;
    peer_->drop();
}

void LoggedHandler::on_text(std::string_view text) {
    util::Json entry = util::Json::object();
    add_text(entry, text);
    log_->keep(lines_.line(FrameDirection::in, "text", entry));
    // The order matters: a frame ended by the first check is not counted by the second.
    if (end_at_frame() || close_by_fault()) return;
    // Handlers parse what they get; nothing deeper than the parser is allowed to build reaches them.
    if (nests_too_deep(text)) {
        util::Json closing = util::Json::object();
        closing["code"] = kInvalidPayload;
        closing["reason"] = kTooDeep;
        log_->write(lines_.line(FrameDirection::out, "close", closing));
        stopped_ = true;
        peer_->close(kInvalidPayload, kTooDeep);
        return;
    }
    auto parsed = entry.find("json");
    // Points into entry, so it is valid only during this call. It is null for text that is not
    // JSON or was too long to be parsed for the log.
    inner_->on_parsed_text(text, parsed == entry.end() ? nullptr : &*parsed);
    reply_at_frame();
}

void LoggedHandler::on_binary(std::string_view bytes) {
    log_->keep(lines_.binary_line(FrameDirection::in, bytes.size()));
    if (end_at_frame() || close_by_fault()) return;
    if (fault_ && fault_->drop_after_bytes >= 0) {
        // Hand on exactly the bytes up to the limit, so a test sees a precise partial upload.
        long long room = fault_->drop_after_bytes - bytes_;
        // With a limit of 1000 and 900 bytes received, a frame of 300 is handed on as its first
        // 100 bytes, then the connection is cut. The handler gets that part before the drop.
        std::string_view part = bytes.substr(
            0,
            static_cast<std::size_t>(std::max(0LL, std::min<long long>(room, static_cast<long long>(bytes.size())))));
        bytes_ += static_cast<long long>(part.size());
        if (!part.empty()) inner_->on_binary(part);
        if (bytes_ >= fault_->drop_after_bytes) drop_by_fault();
        return;
    }
    inner_->on_binary(bytes);
    reply_at_frame();
}

// The byte-limit case leaves before anything is logged or counted, because on_binary() does both
// itself. Otherwise the frame is logged first, as its size cannot be read once it has been moved
// away.
void LoggedHandler::on_binary_frame(std::unique_ptr<FrameBytes> frame) {
    // A byte limit hands on part of a frame: that goes through the frame's bytes in place.
    if (fault_ && fault_->drop_after_bytes >= 0) return on_binary(frame->view());
    log_->keep(lines_.binary_line(FrameDirection::in, frame->view().size()));
    if (end_at_frame() || close_by_fault()) return;
    inner_->on_binary_frame(std::move(frame));
    reply_at_frame();
}

// Does not look at stopped_: the inner handler learns of the end even when a fault caused it.
void LoggedHandler::on_close(unsigned short code, const std::string& reason) {
    util::Json entry = util::Json::object();
    entry["code"] = code;
    entry["reason"] = reason;
    log_->write(lines_.line(FrameDirection::in, "close", entry));
    inner_->on_close(code, reason);
}

}  // namespace ds::platform
