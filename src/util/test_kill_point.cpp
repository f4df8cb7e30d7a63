/*
 * Compares a point's name with one environment setting, cached on first use so that later changes
 * to the environment have no effect, and kills the process on a match.
 */
#include "util/test_kill_point.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace ds::util {
namespace {

const std::string& armed_point() {
    static const std::string point = [] {
        const char* v = std::getenv("DS_TEST_KILL_AT");
        return std::string(v ? v : "");
    }();
    return point;
}

}  // namespace

bool kill_point_armed(std::string_view point) {
    const std::string& armed = armed_point();
    return !armed.empty() && armed == point;
}

void kill_point(std::string_view point) {
    if (kill_point_armed(point)) kill_now();
}

// SIGKILL cannot be caught, so no destructors, exit handlers or buffer flushes run.
void kill_now() {
    ::kill(::getpid(), SIGKILL);
    std::_Exit(137);  // not reached
}

}  // namespace ds::util
