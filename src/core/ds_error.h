#pragma once
// The one user-facing failure: its message reaches the user through the entry point.
#include <stdexcept>
#include <string>

namespace ds {

class DsError : public std::runtime_error {
public:
    explicit DsError(const std::string& message) : std::runtime_error(message) {}
};

// Ends the process with a given status without the failure path (help, usage errors,
// an unknown data centre). Caught only by the entry point.
class ExitRequest : public std::exception {
public:
    explicit ExitRequest(int status) : status_(status) {}
    int status() const { return status_; }
    const char* what() const noexcept override { return "exit"; }

private:
    int status_;
};

}  // namespace ds
