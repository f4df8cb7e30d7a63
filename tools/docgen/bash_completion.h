#pragma once
#include <string>

#include "doc_grammar.h"

namespace ds::docgen {

// The bash completion script for `ds`: tables of every command path's sub-commands and
// options taken from the grammar, and one function that walks the words typed so far the
// way the parser does (unique prefixes, "--flag=value", joined short values, list options).
std::string bash_completion(const DocGrammar& grammar);

}  // namespace ds::docgen
