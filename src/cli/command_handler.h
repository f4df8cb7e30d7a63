#pragma once
// A sub-command's handler: it gets what the grammar parsed.
#include <functional>

#include "cli/parsed_args.h"

namespace ds {

using CommandHandler = std::function<void(const cli::ParsedArgs&)>;

}  // namespace ds
