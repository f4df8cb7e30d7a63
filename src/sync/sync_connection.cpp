/*
 * Wraps one WebSocket client and decides from its callbacks whether the conversation failed. Text
 * replies pass to the reply handler, which by default acknowledges a request in the shared
 * ConnectionState. A throwing handler, a transport error or a quiet early close marks that state
 * failed. The atomic flags finish_written_ and closing_ tell the close handling whether the end
 * was expected.
 */
#include "sync/sync_connection.h"

#include "core/console.h"
#include "core/ds_error.h"
#include "service/reply_shape.h"
#include "service/request_frame.h"
#include "util/json_parse.h"
#include "util/utf8.h"

namespace ds::sync {

using namespace std::chrono_literals;

transport::WebSocketOptions sync_connection_options() {
    transport::WebSocketOptions options;
    options.headers.push_back(service::credential_header());
    return options;
}

util::Json parse_reply_frame(const std::string& text) {
    util::Json reply = util::parse_json_or_discarded(text);
    if (reply.is_discarded()) throw DsError("云端返回的报文不是JSON：" + util::utf8_prefix(text, 100));
    return reply;
}

// Only a string id acknowledges a request; a null one passes without effect.
void acknowledge_reply(SyncConnection& ws, const std::string& text) {
    util::Json reply = parse_reply_frame(text);
    const util::Json& id = service::expect_kind_or_null(service::member_of(reply, "requestId"),
                                                        service::ReplyKind::Text, "报文的 requestId");
    if (id.is_string()) ws.state().acknowledge(id.get<std::string>());
}

SyncConnection::SyncConnection(const std::string& url, CloseReasonHandler on_close_reason,
                               transport::WebSocketOptions options, ReplyHandler on_reply)
    : on_close_reason_(std::move(on_close_reason)), on_reply_(std::move(on_reply)) {
    transport::WebSocketCallbacks callbacks;
    callbacks.on_open = [] { debug_log("[连接打开]"); };
    callbacks.on_message = [this](const std::string& data, bool binary) {
        // Once the client is closing, late replies no longer reach the handler and so cannot fail
        // the state.
        if (binary || closing_) return;
        try {
            on_reply_(*this, data);
        } catch (const std::exception& e) {
            // A reply the client cannot take leaves the conversation in an unknown state.
            state_.fail(e.what());
            print_format_log(std::string("[发生错误]") + e.what());
            // close() sets closing_, so the end that follows is not reported as an early close by
            // the peer.
            close();
        }
    };
    callbacks.on_error = [this](const std::string& message) {
        state_.fail(message);
        print_format_log("[发生错误]" + message);
    };
    callbacks.on_close = [this](int, const std::string& reason) { on_close(reason); };
    client_ = std::make_unique<transport::WebSocketClient>(url, std::move(callbacks), std::move(options));
}

SyncConnection::~SyncConnection() {
    // The flag goes first, then the client, while the members its callbacks reach through this
    // still exist.
    closing_ = true;
    client_.reset();
}

void SyncConnection::on_close(const std::string& reason) {
    debug_log("[连接关闭]");
    // With a reason text the handler alone decides what happens to the state, whether or not the
    // finish was written.
    if (!reason.empty()) {
        if (on_close_reason_) on_close_reason_(state_, reason);
        return;
    }
    // Nothing the client sent is known to have been taken in before its finish went out.
    if (finish_written_ || closing_ || state_.is_error()) return;
    if (on_close_reason_) on_close_reason_(state_, kClosedBeforeFinish);
    state_.fail(kClosedBeforeFinish);
}

bool SyncConnection::start() {
    client_->start();
    // The result of the wait is not used: a connection still opening after a second counts as
    // started while the client runs.
    client_->wait_opened(1000ms);
    return client_->running();
}

bool SyncConnection::running() const { return client_->running(); }

void SyncConnection::wait_closed() {
    while (!client_->wait_ended(1000ms)) {}
}

void SyncConnection::wait_closed_for(std::chrono::milliseconds limit) { client_->wait_ended(limit); }

void SyncConnection::close() {
    closing_ = true;
    client_->close();
}

bool SyncConnection::send(const util::Json& message) { return client_->send_text(util::dump_json(message)); }

bool SyncConnection::send_binary(std::string bytes) { return client_->send_binary(std::move(bytes)); }

bool SyncConnection::send_finish(const util::Json& message) {
    // The flag is set by the write callback, not on return from this call, so a quiet close before
    // the write still counts as a failure.
    return client_->send_text(util::dump_json(message), [this] { finish_written_ = true; });
}

}  // namespace ds::sync
