#pragma once
#include <string>

#include "doc_grammar.h"

namespace ds::docgen {

// ds(1): every command with its options, help texts, choices and defaults from the grammar,
// each marked where only one edition has it.
std::string ds_man_page(const DocGrammar& grammar);

// ds-platform(1): the options from the platform's option table, the data directory and
// the credential.
std::string platform_man_page();

}  // namespace ds::docgen
