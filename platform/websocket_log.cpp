#include "websocket_log.h"

#include <algorithm>

namespace ds::platform {
namespace {

util::Json frame_entry(const std::string& path, const char* direction, const char* type) {
    util::Json entry = util::Json::object();
    entry["kind"] = "ws";
    entry["path"] = path;
    entry["direction"] = direction;
    entry["type"] = type;
    return entry;
}

void add_text(util::Json& entry, std::string_view text) {
    entry["text"] = std::string(text);
    auto parsed = util::Json::parse(text, nullptr, false);
    if (!parsed.is_discarded()) entry["json"] = parsed;
}

}  // namespace

void LoggedPeer::send_text(std::string text) {
    auto entry = frame_entry(path_, "out", "text");
    add_text(entry, text);
    log_.write(entry);
    inner_->send_text(std::move(text));
}

void LoggedPeer::send_binary(std::string bytes) {
    auto entry = frame_entry(path_, "out", "binary");
    entry["size"] = bytes.size();
    log_.write(entry);
    inner_->send_binary(std::move(bytes));
}

void LoggedPeer::close(unsigned short code, std::string reason) {
    auto entry = frame_entry(path_, "out", "close");
    entry["code"] = code;
    entry["reason"] = reason;
    log_.write(entry);
    inner_->close(code, std::move(reason));
}

void LoggedPeer::drop() {
    log_.write(frame_entry(path_, "out", "drop"));
    inner_->drop();
}

bool LoggedHandler::close_by_fault() {
    if (ended_by_fault_) return true;
    if (!fault_ || fault_->close_reason.empty() || ++frames_ < fault_->close_after_frames) return false;
    auto entry = frame_entry(path_, "out", "close");
    entry["fault"] = true;
    entry["code"] = 1000;
    entry["reason"] = fault_->close_reason;
    log_.write(entry);
    ended_by_fault_ = true;
    peer_->close(1000, fault_->close_reason);
    return true;
}

bool LoggedHandler::end_at_frame() {
    if (ended_by_fault_) return true;
    if (!fault_) return false;
    ++received_frames_;
    if (received_frames_ == fault_->ws_cut_at_frame) {
        drop_by_fault();
        return true;
    }
    if (received_frames_ != fault_->ws_quiet_close_at_frame) return false;
    auto close = [peer = peer_, &log = log_, path = path_] {
        auto entry = frame_entry(path, "out", "close");
        entry["fault"] = true;
        entry["code"] = 1000;
        entry["reason"] = "";
        log.write(entry);
        peer->close(1000, "");
    };
    if (fault_->delay_ms > 0) {
        peer_->post_after(std::chrono::milliseconds(fault_->delay_ms), close);
        return true;
    }
    ended_by_fault_ = true;
    close();
    return true;
}

void LoggedHandler::reply_at_frame() {
    if (!fault_ || ended_by_fault_ || received_frames_ != fault_->ws_reply_at_frame) return;
    auto entry = frame_entry(path_, "out", "text");
    entry["fault"] = true;
    add_text(entry, fault_->ws_reply_text);
    log_.write(entry);
    peer_->send_text(fault_->ws_reply_text);
}

void LoggedHandler::drop_by_fault() {
    auto entry = frame_entry(path_, "out", "drop");
    entry["fault"] = true;
    entry["received_bytes"] = bytes_;
    log_.write(entry);
    ended_by_fault_ = true;
    peer_->drop();
}

void LoggedHandler::on_text(std::string_view text) {
    auto entry = frame_entry(path_, "in", "text");
    add_text(entry, text);
    log_.write(entry);
    if (end_at_frame() || close_by_fault()) return;
    inner_->on_text(text);
    reply_at_frame();
}

void LoggedHandler::on_binary(std::string_view bytes) {
    auto entry = frame_entry(path_, "in", "binary");
    entry["size"] = bytes.size();
    log_.write(entry);
    if (end_at_frame() || close_by_fault()) return;
    if (fault_ && fault_->drop_after_bytes >= 0) {
        // Hand on exactly the bytes up to the limit, so a test sees a precise partial upload.
        long long room = fault_->drop_after_bytes - bytes_;
        std::string_view part = bytes.substr(0, static_cast<std::size_t>(std::max(0LL, std::min<long long>(room, static_cast<long long>(bytes.size())))));
        bytes_ += static_cast<long long>(part.size());
        if (!part.empty()) inner_->on_binary(part);
        if (bytes_ >= fault_->drop_after_bytes) drop_by_fault();
        return;
    }
    inner_->on_binary(bytes);
    reply_at_frame();
}

void LoggedHandler::on_close(unsigned short code, const std::string& reason) {
    auto entry = frame_entry(path_, "in", "close");
    entry["code"] = code;
    entry["reason"] = reason;
    log_.write(entry);
    inner_->on_close(code, reason);
}

}  // namespace ds::platform
