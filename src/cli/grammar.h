#pragma once
// The description of a command grammar: commands, their options and sub-commands.
// The engine in arg_parser.h parses against it and help_formatter.h prints it.
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ds::cli {

enum class ValueKind { Help, Flag, Text, List };

struct Option {
    std::vector<std::string> flags;  // empty for a positional argument
    std::string dest;                // attribute name in the parsed values
    ValueKind kind = ValueKind::Text;
    std::optional<std::string> default_value;  // Text only; Flag defaults to false
    std::vector<std::string> choices;
    bool required = false;
    std::optional<std::string> help;  // absent: the help listing shows the flags alone
    bool local_path = false;          // the value names a local file or directory (shell completion)

    bool positional() const { return flags.empty(); }
    // "-n/--name" for optional arguments, the attribute name for positionals.
    std::string display_name() const;
    // NAME, or {a,b} for options with choices.
    std::string metavar() const;
};

struct Command;

struct SubCommand {
    std::string name;
    std::optional<std::string> help;
    std::unique_ptr<Command> command;
};

struct Command {
    std::string prog;             // "ds", "ds create", "ds batch update"
    std::string handler;          // empty when the command has none
    std::string description;      // empty: none
    std::string epilog;           // empty: none
    bool raw_text = false;        // help texts printed as written instead of re-wrapped
    std::vector<Option> options;  // in help order; "-h/--help" first

    // Sub-commands (a group that takes the rest of the command line).
    std::optional<std::string> subcommands_help;  // set when the command has a group
    std::vector<SubCommand> subcommands;

    explicit Command(std::string prog_name);

    Option& add(Option option);
    Option& flag(std::vector<std::string> flags, std::string help);
    Option& text(std::vector<std::string> flags, std::string help, std::optional<std::string> default_value = {},
                 bool required = false);
    Option& choice(std::vector<std::string> flags, std::vector<std::string> choices, std::string help,
                   std::optional<std::string> default_value = {}, bool required = false);
    Option& list(std::vector<std::string> flags, std::string help);
    // A Text or List option whose value is a local path.
    Option& path(std::vector<std::string> flags, std::string help);
    Option& path_list(std::vector<std::string> flags, std::string help);
    Option& positional(std::string dest, std::string help);

    Command& add_subcommand(const std::string& name, std::optional<std::string> help, std::string handler);
    const Option* find_exact(const std::string& flag) const;
    const Command* find_subcommand(const std::string& name) const;
    bool has_subcommands() const { return subcommands_help.has_value(); }
};

// Attribute name of a flag list: the first long flag without its dashes, "-" as "_";
// without a long flag the first flag.
std::string dest_of(const std::vector<std::string>& flags);

}  // namespace ds::cli
