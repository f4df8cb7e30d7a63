#pragma once
// Runs the grammar engine in-process and captures what it prints and how it ends.
#include <sstream>
#include <string>
#include <vector>

#include "cli/arg_parser.h"
#include "cli/external_grammar.h"
#include "cli/internal_grammar.h"
#include "core/ds_error.h"

namespace ds::cli::testing {

struct ParseRun {
    int status = -1;  // -1: parsing returned normally
    ParsedArgs parsed;
    std::string out;
    std::string err;
};

inline ParseRun run_parse(bool external, bool test_mode, const std::vector<std::string>& args, size_t width = 78) {
    auto grammar = external ? external_grammar(test_mode) : internal_grammar(test_mode);
    std::ostringstream out;
    std::ostringstream err;
    ParseRun run;
    try {
        run.parsed = parse_command_line(*grammar, args, out, err, width);
    } catch (const ExitRequest& e) {
        run.status = e.status();
    }
    run.out = out.str();
    run.err = err.str();
    return run;
}

}  // namespace ds::cli::testing
