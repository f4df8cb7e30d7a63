/*
 * Builds and searches the tree that describes the commands. The option builders all append through
 * add(); some call text() or list() first and then adjust the element already stored. Sub-commands
 * hang below their parent and take over its program name as a prefix. Lookups cover one level, so
 * a caller walks down the tree command by command.
 */
#include "cli/grammar.h"

#include <algorithm>
#include <cctype>

namespace ds::cli {

std::string dest_of(const std::vector<std::string>& flags) {
    std::string chosen;
    for (const auto& f : flags) {
        if (f.rfind("--", 0) == 0) {
            chosen = f.substr(2);
            break;
        }
    }
    // Reached when there is no long flag: "-x" gives "x". The flag must hold something besides
    // dashes, otherwise substr() throws.
    if (chosen.empty() && !flags.empty()) chosen = flags.front().substr(flags.front().find_first_not_of('-'));
    // {"-df", "--dataset-file"} thus becomes "dataset_file", the name under which handlers find
    // the value.
    std::replace(chosen.begin(), chosen.end(), '-', '_');
    return chosen;
}

std::string Option::display_name() const {
    if (positional()) return dest;
    std::string out;
    for (const auto& f : flags) out += (out.empty() ? "" : "/") + f;
    return out;
}

std::string Option::metavar() const {
    if (!choices.empty()) {
        std::string out = "{";
        for (size_t i = 0; i < choices.size(); ++i) out += (i ? "," : "") + choices[i];
        return out + "}";
    }
    if (positional()) return dest;
    std::string upper = dest;
    // toupper() is undefined for negative values, which a plain char may hold, hence the cast.
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

Command::Command(std::string prog_name) : prog(std::move(prog_name)) {
    Option help;
    help.flags = {"-h", "--help"};
    help.dest = "help";
    help.kind = ValueKind::Help;
    help.help = "show this help message and exit";
    options.push_back(std::move(help));
}

Option& Command::add(Option option) {
    options.push_back(std::move(option));
    // The reference points into the vector, so use it before the next option is added to this
    // command; growth can move the elements.
    return options.back();
}

Option& Command::flag(std::vector<std::string> flags, std::string help) {
    Option o;
    // Must run before flags is moved from, or dest would come out empty.
    o.dest = dest_of(flags);
    o.flags = std::move(flags);
    o.kind = ValueKind::Flag;
    o.help = std::move(help);
    return add(std::move(o));
}

Option& Command::text(std::vector<std::string> flags, std::string help, std::optional<std::string> default_value,
                      bool required) {
    Option o;
    o.dest = dest_of(flags);
    o.flags = std::move(flags);
    o.kind = ValueKind::Text;
    o.help = std::move(help);
    o.default_value = std::move(default_value);
    o.required = required;
    return add(std::move(o));
}

Option& Command::choice(std::vector<std::string> flags, std::vector<std::string> choices, std::string help,
                        std::optional<std::string> default_value, bool required) {
    // The option is already stored, so the choices are set in place. Its kind stays Text; a
    // non-empty choices list is what makes metavar() print {on,off} instead of the upper-case
    // name.
    Option& o = text(std::move(flags), std::move(help), std::move(default_value), required);
    o.choices = std::move(choices);
    return o;
}

Option& Command::list(std::vector<std::string> flags, std::string help) {
    Option& o = text(std::move(flags), std::move(help));
    o.kind = ValueKind::List;
    return o;
}

Option& Command::path(std::vector<std::string> flags, std::string help) {
    Option& o = text(std::move(flags), std::move(help));
    o.local_path = true;
    return o;
}

Option& Command::path_list(std::vector<std::string> flags, std::string help) {
    // Starts from list(), so the kind stays List and the path mark is added on top.
    Option& o = list(std::move(flags), std::move(help));
    o.local_path = true;
    return o;
}

Option& Command::positional(std::string dest, std::string help) {
    Option o;
    o.dest = std::move(dest);
    o.kind = ValueKind::Text;
    o.required = true;
    o.help = std::move(help);
    return add(std::move(o));
}

Command& Command::add_subcommand(const std::string& name, std::optional<std::string> help, std::string handler) {
    // An empty string still counts as a group for has_subcommands(), which tests for presence and
    // not for content.
    if (!subcommands_help) subcommands_help = "";
    // Names build up level by level: "ds" gives "ds batch", and that gives "ds batch update". The
    // unique_ptr keeps the address of the Command fixed, so references returned here outlive later
    // additions, unlike those to options.
    auto command = std::make_unique<Command>(prog + " " + name);
    command->handler = std::move(handler);
    subcommands.push_back(SubCommand{name, std::move(help), std::move(command)});
    return *subcommands.back().command;
}

// Compares whole flags, so an abbreviation such as "--data" does not find "--dataset-file". The
// pointer is subject to the same limit as the reference from add().
const Option* Command::find_exact(const std::string& flag) const {
    for (const auto& o : options) {
        if (std::find(o.flags.begin(), o.flags.end(), flag) != o.flags.end()) return &o;
    }
    return nullptr;
}

const Command* Command::find_subcommand(const std::string& name) const {
    for (const auto& s : subcommands) {
        if (s.name == name) return s.command.get();
    }
    return nullptr;
}

}  // namespace ds::cli
