#pragma once
#include <string>

#include "doc_grammar.h"

namespace ds::docgen {

// The zsh completion function file `_ds`: one _arguments function per command, made
// from the grammar (flags, help texts, choices, file names for path options).
std::string zsh_completion(const DocGrammar& grammar);

}  // namespace ds::docgen
