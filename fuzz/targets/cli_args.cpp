// The command-line grammar of both editions over arbitrary argument vectors: a parse
// returns the parsed arguments or ends in help (status 0) or a usage error (status 2).
// The first byte chooses the edition and test mode, the second the help width; the rest
// is the argument vector, its words separated by NUL bytes.
#include <sstream>

#include "cli/arg_parser.h"
#include "cli/external_grammar.h"
#include "cli/internal_grammar.h"
#include "core/ds_error.h"
#include "fuzz/support/fuzz_input.h"

namespace ds::fuzz {

int fuzz_cli_args(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const bool external = data[0] & 1;
    const bool test_mode = data[0] & 2;
    const size_t width = 1 + data[1];
    const std::vector<std::string> args =
        size == 2 ? std::vector<std::string>{} : split_all(as_text(data + 2, size - 2), '\0');

    // Built once per edition and mode: the grammars are read-only once made.
    static const std::unique_ptr<cli::Command> grammars[] = {cli::internal_grammar(false), cli::external_grammar(false),
                                                             cli::internal_grammar(true), cli::external_grammar(true)};
    const auto& grammar = grammars[(external ? 1 : 0) + (test_mode ? 2 : 0)];
    std::ostringstream out, err;
    try {
        cli::parse_command_line(*grammar, args, out, err, width);
    } catch (const ExitRequest& exit) {
        if (exit.status() == 0) {
            expect(!out.str().empty() && err.str().empty(), "help without its text");
        } else {
            expect(exit.status() == 2, "a parse ended with status " + std::to_string(exit.status()));
            expect(err.str().find(": error: ") != std::string::npos, "a usage error without its message");
        }
        return 0;
    }
    expect(out.str().empty() && err.str().empty(), "a successful parse printed");
    return 0;
}

}  // namespace ds::fuzz
