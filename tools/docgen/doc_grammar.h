#pragma once
// The command grammar the shell completion and the manual page are made from: the
// internal grammar with what only the external edition has merged in, so one
// completion serves both editions. The developer additions (DS_TEST) stay out.
#include <memory>
#include <string>

#include "cli/grammar.h"

namespace ds::docgen {

struct Editions {
    bool internal = false;
    bool external = false;
};

class DocGrammar {
public:
    DocGrammar();

    const cli::Command& root() const { return *merged_; }
    // Which editions offer the command (by its prog, "ds batch update") and its option.
    Editions editions_of(const cli::Command& command) const;
    Editions editions_of(const cli::Command& command, const cli::Option& option) const;
    // The sub-command's help in the external edition when it differs from the internal one.
    std::string external_help(const cli::Command& parent, const std::string& name) const;

private:
    std::unique_ptr<cli::Command> internal_;
    std::unique_ptr<cli::Command> external_;
    std::unique_ptr<cli::Command> merged_;
};

// The command reached from root by the words of prog after the first ("ds batch update").
const cli::Command* find_by_prog(const cli::Command& root, const std::string& prog);

}  // namespace ds::docgen
