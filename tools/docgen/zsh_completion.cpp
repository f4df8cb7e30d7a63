#include "zsh_completion.h"

#include <cctype>

#include "completion_words.h"

namespace ds::docgen {
namespace {

std::string function_name(const cli::Command& command) {
    std::string path = command_path(command);
    std::string name = "_ds";
    if (!path.empty()) name += "_" + path;
    for (auto& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// Text inside a single-quoted _arguments option description: its own syntax characters escaped.
std::string spec_text(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\'') out += "'\\''";
        else if (c == '\n') out += ' ';
        else {
            if (c == '[' || c == ']' || c == ':' || c == '\\') out += '\\';
            out += c;
        }
    }
    return out;
}

std::string option_spec(const cli::Option& o) {
    std::string message = o.dest;
    for (auto& c : message) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string action;
    std::string kind = value_kind(o);
    if (kind == "choice") {
        action = "(";
        for (size_t i = 0; i < o.choices.size(); ++i) action += (i ? " " : "") + plain_word(o.choices[i]);
        action += ")";
    } else if (kind == "path" || kind == "pathlist") {
        action = "_files";
    } else {
        action = " ";
    }
    std::string help = "[" + spec_text(o.help.value_or("")) + "]";
    if (o.positional()) return "'" + std::string(o.help ? ":" + spec_text(*o.help) : ": ") + ":" + action + "'";
    std::string value;
    if (kind == "text" || kind == "path" || kind == "choice") value = ":" + message + ":" + action;
    if (kind == "list" || kind == "pathlist") value = ":*-*:" + message + ":" + action;
    std::string exclusion = "(";
    for (size_t i = 0; i < o.flags.size(); ++i) exclusion += (i ? " " : "") + plain_word(o.flags[i]);
    exclusion += ")";
    if (kind == "help") exclusion = "(- : *)";
    if (o.flags.size() == 1 && kind != "help") return "'" + o.flags[0] + help + value + "'";
    std::string flags = "{";
    for (size_t i = 0; i < o.flags.size(); ++i) flags += (i ? "," : "") + o.flags[i];
    return "'" + exclusion + "'" + flags + "}'" + help + value + "'";
}

std::string command_function(const cli::Command& c) {
    std::string name = function_name(c);
    std::string out = name + "() {\n";
    const bool group = !c.subcommands.empty();
    if (group) {
        out +=
            "    local curcontext=$curcontext state state_descr line\n"
            "    typeset -A opt_args\n";
    }
    out += std::string("    _arguments") + (group ? " -C" : "");
    for (const auto& o : c.options) out += " \\\n        " + option_spec(o);
    if (!group) return out + "\n}\n\n";
    out +=
        " \\\n        ': :->command' \\\n        '*:: :->args' && return 0\n"
        "    case $state in\n"
        "        command)\n"
        "            local -a commands=(\n";
    for (const auto& s : c.subcommands)
        out += "                '" + plain_word(s.name) + ":" + spec_text(s.help.value_or("")) + "'\n";
    out +=
        "            )\n"
        "            _describe -t commands '" +
        c.prog +
        " command' commands\n"
        "            ;;\n"
        "        args)\n"
        "            curcontext=${curcontext%:*:*}:" +
        function_name(c).substr(1) +
        "-$words[1]:\n"
        "            case $words[1] in\n";
    for (const auto& s : c.subcommands) out += "                " + s.name + ") " + function_name(*s.command) + " ;;\n";
    out +=
        "            esac\n"
        "            ;;\n"
        "    esac\n"
        "}\n\n";
    return out;
}

}  // namespace

std::string zsh_completion(const DocGrammar& grammar) {
    std::string out =
        "#compdef ds\n"
        "# zsh completion for ds. Generated from the command grammar by ds-docgen; do not edit.\n"
        "# One file for both editions: the internal grammar plus what only the external one has.\n\n";
    for (const auto* c : all_commands(grammar.root())) out += command_function(*c);
    return out + "_ds \"$@\"\n";
}

}  // namespace ds::docgen
