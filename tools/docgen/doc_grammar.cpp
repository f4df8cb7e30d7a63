/*
 * Builds one command tree out of the internal and external grammars and answers which edition has
 * a given command or option. The merged tree is what callers walk; the two unmerged trees stay
 * beside it as the reference. Lookups go from one tree to another by the command's `prog` words,
 * since pointers into one tree mean nothing in another.
 */
#include "doc_grammar.h"

#include <algorithm>
#include <sstream>

#include "cli/external_grammar.h"
#include "cli/internal_grammar.h"

namespace ds::docgen {
namespace {

// The same option: shared flags, or the same attribute for positionals.
const cli::Option* find_same(const cli::Command& command, const cli::Option& option) {
    // One shared flag is enough for a match. The result points into `command.options`, which
    // `merge` relies on to compute an index.
    for (const auto& o : command.options) {
        if (option.positional() ? o.positional() && o.dest == option.dest
                                : std::any_of(option.flags.begin(), option.flags.end(),
                                              [&](const std::string& f) { return command.find_exact(f) == &o; }))
            return &o;
    }
    return nullptr;
}

// Adds to `into` what `from` has and it lacks; an added option lands after its predecessor in `from`.
void merge(cli::Command& into, cli::Command& from) {
    auto after = into.options.begin();
    for (const auto& o : from.options) {
        if (const cli::Option* same = find_same(into, o)) {
            // Merging a, b, c into a, c: a matches and sets the position to 1, b is inserted there
            // and moves it to 2, then c matches at index 2.
            after = into.options.begin() + (same - into.options.data()) + 1;
            continue;
        }
        // Inserting can reallocate the vector, so the position is taken from the returned
        // iterator.
        after = into.options.insert(after, o) + 1;
    }
    for (auto& sub : from.subcommands) {
        auto it = std::find_if(into.subcommands.begin(), into.subcommands.end(),
                               [&](const cli::SubCommand& s) { return s.name == sub.name; });
        if (it != into.subcommands.end()) {
            merge(*it->command, *sub.command);
        } else {
            if (!into.subcommands_help) into.subcommands_help = from.subcommands_help;
            // Moves the whole subtree out of `from`, which must not be used as a grammar
            // afterwards.
            into.subcommands.push_back(std::move(sub));
        }
    }
}

}  // namespace

const cli::Command* find_by_prog(const cli::Command& root, const std::string& prog) {
    std::istringstream words(prog);
    std::string word;
    words >> word;  // the program name
    const cli::Command* at = &root;
    while (at && words >> word) at = at->find_subcommand(word);
    return at;
}

DocGrammar::DocGrammar()
    : internal_(cli::internal_grammar(false)),
      external_(cli::external_grammar(false)),
      merged_(cli::internal_grammar(false)) {
    // A second external grammar, because merging empties parts of it and `external_` must stay
    // whole for the edition lookups.
    auto additions = cli::external_grammar(false);
    merge(*merged_, *additions);
}

Editions DocGrammar::editions_of(const cli::Command& command) const {
    return {find_by_prog(*internal_, command.prog) != nullptr, find_by_prog(*external_, command.prog) != nullptr};
}

Editions DocGrammar::editions_of(const cli::Command& command, const cli::Option& option) const {
    const cli::Command* in = find_by_prog(*internal_, command.prog);
    const cli::Command* ex = find_by_prog(*external_, command.prog);
    return {in && find_same(*in, option), ex && find_same(*ex, option)};
}

std::string DocGrammar::external_help(const cli::Command& parent, const std::string& name) const {
    const cli::Command* in = find_by_prog(*internal_, parent.prog);
    const cli::Command* ex = find_by_prog(*external_, parent.prog);
    if (!in || !ex) return "";
    auto help_of = [&](const cli::Command& c) -> std::optional<std::string> {
        for (const auto& s : c.subcommands)
            if (s.name == name) return s.help;
        // A missing sub-command and one without help look the same here, and either makes the
        // result empty.
        return std::nullopt;
    };
    auto internal = help_of(*in);
    auto external = help_of(*ex);
    return internal && external && *internal != *external ? *external : "";
}

}  // namespace ds::docgen
