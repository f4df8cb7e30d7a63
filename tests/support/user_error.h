#pragma once
// The message a user would see from an action that fails with DsError.
#include <functional>
#include <string>

#include "core/ds_error.h"

namespace ds::test {

// The DsError's message; empty when the action ends without one.
inline std::string user_error(const std::function<void()>& action) {
    try {
        action();
    } catch (const DsError& e) {
        return e.what();
    }
    return "";
}

}  // namespace ds::test
