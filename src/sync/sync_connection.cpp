#include "sync/sync_connection.h"

#include "app/console.h"
#include "service/request_frame.h"

namespace ds::sync {

using namespace std::chrono_literals;

transport::WebSocketOptions sync_connection_options() {
    transport::WebSocketOptions options;
    options.headers.push_back(service::credential_header());
    return options;
}

SyncConnection::SyncConnection(const std::string& url, CloseReasonHandler on_close_reason,
                               transport::WebSocketOptions options)
    : on_close_reason_(std::move(on_close_reason)) {
    transport::WebSocketCallbacks callbacks;
    callbacks.on_open = [] { debug_log("[连接打开]"); };
    callbacks.on_message = [this](const std::string& data, bool binary) {
        if (binary) return;
        util::Json reply = util::Json::parse(data, nullptr, false);
        if (reply.is_discarded()) {
            // A reply that is not JSON counts as a connection error.
            state_.set_error();
            print_format_log("[发生错误]" + std::string("invalid JSON reply"));
            client_->close();
            return;
        }
        if (reply.is_object()) {
            auto it = reply.find("requestId");
            if (it != reply.end() && it->is_string()) state_.acknowledge(it->get<std::string>());
        }
    };
    callbacks.on_error = [this](const std::string& message) {
        state_.set_error();
        print_format_log("[发生错误]" + message);
    };
    callbacks.on_close = [this](int, const std::string& reason) {
        debug_log("[连接关闭]");
        if (!reason.empty() && on_close_reason_) on_close_reason_(state_, reason);
    };
    client_ = std::make_unique<transport::WebSocketClient>(url, std::move(callbacks), std::move(options));
}

SyncConnection::~SyncConnection() { client_.reset(); }

bool SyncConnection::start() {
    client_->start();
    client_->wait_ended(1000ms);
    return client_->running();
}

bool SyncConnection::running() const { return client_->running(); }

void SyncConnection::wait_closed() {
    while (!client_->wait_ended(1000ms)) {
    }
}

void SyncConnection::wait_closed_for(std::chrono::milliseconds limit) { client_->wait_ended(limit); }

void SyncConnection::close() { client_->close(); }

bool SyncConnection::send(const util::Json& message) { return client_->send_text(util::dump_json(message)); }

bool SyncConnection::send_binary(std::string bytes) { return client_->send_binary(std::move(bytes)); }

}  // namespace ds::sync
