#pragma once
// Usage lines and help pages of a command, laid out the way a conventional parser does.
#include <string>

#include "cli/grammar.h"

namespace ds::cli {

// Text width for help: COLUMNS when set, else the terminal's width, else 80; minus 2.
size_t help_text_width();

// "usage: ds create [-h] ...\n", wrapped to width.
std::string format_usage(const Command& command, size_t width);

// The whole help page of command, ending with one line break.
std::string format_help(const Command& command, size_t width);

}  // namespace ds::cli
