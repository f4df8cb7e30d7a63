/*
 * Turns grammar options and commands into the plain words and lists that completion scripts are
 * built from. The functions keep no state and only read the grammar, so returned command pointers
 * last as long as the tree.
 */
#include "completion_words.h"

#include <cctype>
#include <stdexcept>

namespace ds::docgen {

std::string value_kind(const cli::Option& option) {
    switch (option.kind) {
        case cli::ValueKind::Help: return "help";
        case cli::ValueKind::Flag: return "flag";
        case cli::ValueKind::List: return option.local_path ? "pathlist" : "list";
        // Choices are tested before `local_path`, so a text option with both gives "choice".
        case cli::ValueKind::Text: break;
    }
    if (!option.choices.empty()) return "choice";
    return option.local_path ? "path" : "text";
}

std::vector<const cli::Command*> all_commands(const cli::Command& root) {
    std::vector<const cli::Command*> out{&root};
    // The list is its own work queue; indexing stays valid when `push_back` reallocates, where
    // iterators would not.
    for (size_t i = 0; i < out.size(); ++i)
        for (const auto& sub : out[i]->subcommands) out.push_back(sub.command.get());
    return out;
}

std::string command_path(const cli::Command& command) {
    size_t space = command.prog.find(' ');
    return space == std::string::npos ? "" : command.prog.substr(space + 1);
}

const std::string& plain_word(const std::string& word) {
    // `isalnum` is undefined for negative values, so bytes of non-ASCII text must be unsigned.
    for (unsigned char c : word) {
        if (!std::isalnum(c) && c != '-' && c != '_' && c != '.')
            throw std::runtime_error("grammar word not usable in a completion script: " + word);
    }
    if (word.empty()) throw std::runtime_error("empty grammar word");
    return word;
}

}  // namespace ds::docgen
