#pragma once
#include <memory>

#include "cli/grammar.h"

namespace ds::cli {

// True when DS_TEST is exactly "1" in the process environment (never the site file).
bool test_mode_enabled();

// The grammar of the given edition, with the developer additions when test mode is on.
std::unique_ptr<Command> build_grammar(bool external);

}  // namespace ds::cli
