#pragma once
// Every sub-command's handler, by the handler name the grammars give.
#include <functional>
#include <string>

#include "cli/parsed_args.h"

namespace ds {

using CommandHandler = std::function<void(const cli::ParsedArgs&)>;

// The handler registered under name; a command whose work has not landed yet fails
// with a clear message.
CommandHandler find_handler(const std::string& name);

}  // namespace ds
