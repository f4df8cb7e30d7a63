#pragma once
// State one sync connection shares between its receive thread and its senders: the error
// flag and text, and the request ids that tell whether the last request was acknowledged.
#include <mutex>
#include <string>

namespace ds::sync {

class ConnectionState {
public:
    void set_error();
    bool is_error() const;
    // Marks the connection failed; the first cause given is kept for the user.
    void fail(const std::string& cause);
    std::string failure() const;
    void set_err_msg(const std::string& message);
    std::string err_msg() const;

    // A fresh request id, remembered as the one being processed.
    std::string new_request_id();
    void acknowledge(const std::string& request_id);
    // True while the last request sent has not been acknowledged.
    bool in_processing() const;

private:
    mutable std::mutex mu_;
    bool is_error_ = false;
    std::string err_msg_;
    std::string failure_;
    std::string processing_;
    std::string processed_;
};

}  // namespace ds::sync
