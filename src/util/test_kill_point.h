#pragma once
// Named places where an end-to-end test may stop the client hard (SIGKILL) to prove that
// an interrupted run leaves nothing a later run could misread. Armed only by the test
// environment variable DS_TEST_KILL_AT (the process environment, read once); unarmed, a
// point costs one comparison.
#include <string_view>

namespace ds::util {

// True when DS_TEST_KILL_AT names this point.
bool kill_point_armed(std::string_view point);

// Ends the process at once with SIGKILL when the point is armed.
void kill_point(std::string_view point);

// Ends the process at once with SIGKILL.
[[noreturn]] void kill_now();

}  // namespace ds::util
