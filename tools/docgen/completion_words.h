#pragma once
// What the completion scripts need to know of an option, shared by the bash and zsh writers.
#include <string>
#include <vector>

#include "cli/grammar.h"

namespace ds::docgen {

// "help", "flag", "text", "path", "choice", "list" or "pathlist".
std::string value_kind(const cli::Option& option);

// Every command of the tree, parents before children, the root first.
std::vector<const cli::Command*> all_commands(const cli::Command& root);

// The command path below the program name: "" for ds, "batch update" for ds batch update.
std::string command_path(const cli::Command& command);

// Throws when a word that lands in a script unquoted (flag, choice, command name) holds
// anything but letters, digits and "-_.".
const std::string& plain_word(const std::string& word);

}  // namespace ds::docgen
