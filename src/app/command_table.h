#pragma once
// Every sub-command's handler, by the handler name the grammars give.
#include <string>

#include "cli/command_handler.h"

namespace ds {

// The handler registered under name; a command whose work has not landed yet fails
// with a clear message.
CommandHandler find_handler(const std::string& name);

}  // namespace ds
