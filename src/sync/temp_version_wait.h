#pragma once
// The wait for the platform's working version after the push is announced.
#include <functional>

namespace ds::sync {

struct TempVersionWait {
    std::function<bool()> running;           // the push connection is still up
    std::function<bool()> has_temp_version;  // one poll of the latest version
    std::function<void()> pause;             // the 3 seconds between polls
};

inline constexpr int kTempVersionPolls = 201;

// Polls until the working version shows, the connection stops, or kTempVersionPolls polls
// have failed (then only an error line: the push goes on). Returns the number of polls made.
int wait_temp_version(const TempVersionWait& wait);

}  // namespace ds::sync
