/*
 * Keeps every read and write of the connection's state under one mutex and returns strings as
 * copies, so no caller holds a reference that another thread may change.
 */
#include "sync/connection_state.h"

#include "util/uuid.h"

namespace ds::sync {

void ConnectionState::set_error() {
    std::lock_guard lock(mu_);
    is_error_ = true;
}

bool ConnectionState::is_error() const {
    std::lock_guard lock(mu_);
    return is_error_;
}

void ConnectionState::fail(const std::string& cause) {
    std::lock_guard lock(mu_);
    is_error_ = true;
    if (failure_.empty()) failure_ = cause;
}

std::string ConnectionState::failure() const {
    std::lock_guard lock(mu_);
    return failure_;
}

void ConnectionState::set_err_msg(const std::string& message) {
    std::lock_guard lock(mu_);
    err_msg_ = message;
}

std::string ConnectionState::err_msg() const {
    std::lock_guard lock(mu_);
    return err_msg_;
}

std::string ConnectionState::new_request_id() {
    std::string id = util::uuid1_hex();
    std::lock_guard lock(mu_);
    processing_ = id;
    return id;
}

void ConnectionState::acknowledge(const std::string& request_id) {
    std::lock_guard lock(mu_);
    processed_ = request_id;
}

bool ConnectionState::in_processing() const {
    std::lock_guard lock(mu_);
    // Both ids start empty, so nothing is pending before the first request. An acknowledgement of
    // an older id leaves this true, since only the latest id counts.
    return processing_ != processed_;
}

}  // namespace ds::sync
