/*
 * Picks the grammar of the requested edition and passes on test mode, which is read from the
 * environment again on each call.
 */
#include "cli/grammar_select.h"

#include <cstdlib>
#include <cstring>

#include "cli/external_grammar.h"
#include "cli/internal_grammar.h"

namespace ds::cli {

bool test_mode_enabled() {
    const char* value = std::getenv("DS_TEST");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

std::unique_ptr<Command> build_grammar(bool external) {
    bool test_mode = test_mode_enabled();
    return external ? external_grammar(test_mode) : internal_grammar(test_mode);
}

}  // namespace ds::cli
