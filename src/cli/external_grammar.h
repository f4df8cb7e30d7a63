#pragma once
#include <memory>

#include "cli/grammar.h"

namespace ds::cli {

// The reduced grammar of the external edition. test_mode adds --pc and the developer command.
std::unique_ptr<Command> external_grammar(bool test_mode);

}  // namespace ds::cli
