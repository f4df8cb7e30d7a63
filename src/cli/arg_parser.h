#pragma once
// Parses a command line against a grammar with the behaviour of a conventional parser:
// help (-h/--help) on `out` and status 0; a command-line error as usage line plus
// "<prog>: error: <message>" on `err` and status 2. Both end by throwing
// ds::ExitRequest; everything else returns the parsed arguments.
#include <ostream>
#include <string>
#include <vector>

#include "cli/grammar.h"
#include "cli/parsed_args.h"

namespace ds::cli {

// args excludes the program name. width is the help text width (help_text_width()).
ParsedArgs parse_command_line(const Command& root, const std::vector<std::string>& args, std::ostream& out,
                              std::ostream& err, size_t width);

}  // namespace ds::cli
