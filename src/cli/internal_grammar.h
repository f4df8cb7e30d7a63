#pragma once
#include <memory>

#include "cli/grammar.h"

namespace ds::cli {

// The grammar of the internal edition. test_mode adds --pc and the developer command.
std::unique_ptr<Command> internal_grammar(bool test_mode);

}  // namespace ds::cli
