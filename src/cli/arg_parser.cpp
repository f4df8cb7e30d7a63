/*
 * Parses a command line against a tree of Command grammars into one ParsedArgs. A Level handles
 * one command: it stores the defaults, classifies the words, then walks them, filling options and
 * positionals, until a subcommand name hands the remaining words to a new Level working on the
 * same result. Words nobody takes travel back up as extras, which parse_command_line turns into an
 * error at the root. Errors and help write their text and leave by throwing ExitRequest, with
 * status 2 and 0. Options are held by pointer, so the Command tree must stay unchanged during the
 * parse.
 */
#include "cli/arg_parser.h"

#include <optional>
#include <regex>
#include <set>

#include "cli/help_formatter.h"
#include "core/ds_error.h"
#include "util/py_repr.h"

namespace ds::cli {
namespace {

// How one word of the command line reads at a given level.
struct Word {
    enum Kind { Positional, Optional, Separator } kind = Positional;
    const Option* option = nullptr;  // null for an option the level does not know
    std::string flag;                // the flag as matched
    // The value attached to the word itself, as in "--x=1" or "-x1"; an empty string still counts
    // as given, unlike nullopt.
    std::optional<std::string> explicit_value;
};

struct Match {
    const Option* option;
    std::string flag;
    std::optional<std::string> explicit_value;
};

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

std::string repr_of(const std::string& text) { return util::py_repr_string(text); }

class Level {
public:
    Level(const Command& command, std::ostream& out, std::ostream& err, size_t width)
        : command_(command), out_(out), err_(err), width_(width) {}

    // Never returns, so callers need no fallback after it; the usage shown is that of this level's
    // command.
    [[noreturn]] void error(const std::string& message) const {
        err_ << format_usage(command_, width_) << command_.prog << ": error: " << message << "\n";
        err_.flush();
        throw ExitRequest(2);
    }

    // Parses args at this level into result; returns the words nobody took.
    std::vector<std::string> parse(const std::vector<std::string>& args, ParsedArgs& result) {
        set_defaults(result);
        // Classified up front because consume_optional looks ahead at the kinds of later words.
        // This includes the words of a subcommand, which its own Level classifies again against
        // its own options.
        std::vector<Word> words = classify_all(args);
        std::vector<std::string> extras;
        std::vector<const Option*> positionals;
        for (const auto& o : command_.options) {
            if (o.positional()) positionals.push_back(&o);
        }
        size_t next_positional = 0;
        bool group_taken = false;
        size_t i = 0;
        while (i < args.size()) {
            const Word& w = words[i];
            if (w.kind == Word::Optional) {
                if (w.option == nullptr) {
                    // Only the unknown option itself is set aside; the word after it is read on
                    // its own, possibly as a positional or a subcommand name.
                    extras.push_back(args[i++]);
                    continue;
                }
                i = consume_optional(args, words, i, result);
                continue;
            }
            if (w.kind == Word::Separator && (next_positional < positionals.size() || !group_taken)) {
                ++i;  // "--" only ends the options
                continue;
            }
            if (w.kind == Word::Positional && next_positional < positionals.size()) {
                const Option& o = *positionals[next_positional++];
                check_choice(o, args[i]);
                result.values[o.dest] = args[i++];
                seen_.insert(&o);
                continue;
            }
            if (w.kind == Word::Positional && command_.has_subcommands() && !group_taken) {
                group_taken = true;
                const Command* sub = command_.find_subcommand(args[i]);
                if (sub == nullptr) error(invalid_subcommand(args[i]));
                result.command_path.push_back(args[i]);
                // Replaces the outer handler, so the innermost command given decides, even when
                // its handler is empty.
                result.handler = sub->handler;
                // The inner level gets all remaining words, so an option of the outer command has
                // to stand before the subcommand name unless the subcommand lists it too.
                std::vector<std::string> rest(args.begin() + static_cast<long>(i) + 1, args.end());
                auto more = Level(*sub, out_, err_, width_).parse(rest, result);
                extras.insert(extras.end(), more.begin(), more.end());
                break;
            }
            extras.push_back(args[i++]);
        }
        check_required();
        return extras;
    }

private:
    // Gives each dest a key, except for Help options: false for Flag, null for List and for Text
    // without a default. A subcommand does this on the shared result, so a dest also used by an
    // outer level starts again from the inner default.
    void set_defaults(ParsedArgs& result) const {
        for (const auto& o : command_.options) {
            switch (o.kind) {
                case ValueKind::Help: break;
                case ValueKind::Flag: result.values[o.dest] = false; break;
                case ValueKind::Text:
                    result.values[o.dest] = o.default_value ? util::Json(*o.default_value) : util::Json(nullptr);
                    break;
                case ValueKind::List: result.values[o.dest] = nullptr; break;
            }
        }
    }

    std::vector<Word> classify_all(const std::vector<std::string>& args) const {
        std::vector<Word> words(args.size());
        for (size_t i = 0; i < args.size(); ++i) {
            if (args[i] == "--") {
                words[i].kind = Word::Separator;
                break;  // everything after is positional
            }
            words[i] = classify(args[i]);
        }
        return words;
    }

    // Tries the readings in a fixed order: exact flag, flag before "=", abbreviation, negative
    // number, text with a space, unknown option. The order matters: "-1" is an option if the
    // command defines one, and otherwise a negative number and so positional.
    Word classify(const std::string& arg) const {
        Word w;
        if (arg.empty() || arg[0] != '-') return w;
        if (const Option* o = command_.find_exact(arg)) return {Word::Optional, o, arg, std::nullopt};
        if (arg.size() == 1) return w;
        // Splits at the first "=": "--x=a=b" gives flag "--x" and value "a=b".
        if (size_t eq = arg.find('='); eq != std::string::npos) {
            std::string flag = arg.substr(0, eq);
            if (const Option* o = command_.find_exact(flag)) return {Word::Optional, o, flag, arg.substr(eq + 1)};
        }
        std::vector<Match> matches = prefix_matches(arg);
        if (matches.size() > 1) {
            std::string names;
            for (const auto& m : matches) names += (names.empty() ? "" : ", ") + m.flag;
            error("ambiguous option: " + arg + " could match " + names);
        }
        if (matches.size() == 1) return {Word::Optional, matches[0].option, matches[0].flag, matches[0].explicit_value};
        // Accepts -5, -0.5 and -.5; forms such as -1e3 do not match and end as unknown options.
        static const std::regex negative_number(R"(^-\d+$|^-\d*\.\d+$)");
        if (std::regex_match(arg, negative_number)) return w;
        if (arg.find(' ') != std::string::npos) return w;
        return {Word::Optional, nullptr, arg, std::nullopt};
    }

    // Options whose flag the word abbreviates; several flags of one option count once.
    std::vector<Match> prefix_matches(const std::string& arg) const {
        std::vector<Match> found;
        auto add = [&](Match m) {
            for (const auto& f : found) {
                if (f.option == m.option) return;
            }
            found.push_back(std::move(m));
        };
        if (starts_with(arg, "--")) {
            std::string prefix = arg;
            std::optional<std::string> value;
            if (size_t eq = arg.find('='); eq != std::string::npos) {
                prefix = arg.substr(0, eq);
                value = arg.substr(eq + 1);
            }
            for (const auto& o : command_.options) {
                for (const auto& f : o.flags) {
                    if (starts_with(f, prefix)) add({&o, f, value});
                }
            }
        } else {
            // A single-dash word has two readings: "-xabc" is flag "-x" with "abc" attached, while
            // "-fo" may also abbreviate a flag "-foo".
            std::string short_flag = arg.substr(0, 2);
            for (const auto& o : command_.options) {
                for (const auto& f : o.flags) {
                    if (f == short_flag) add({&o, f, arg.substr(2)});
                    else if (starts_with(f, arg)) add({&o, f, std::nullopt});
                }
            }
        }
        return found;
    }

    // Handles the option at i and returns the index of the first word it did not take. Flags and
    // help are gathered in actions and applied at the end, so a bad letter in a cluster fails
    // before help is printed.
    size_t consume_optional(const std::vector<std::string>& args, const std::vector<Word>& words, size_t i,
                            ParsedArgs& result) {
        const Option* o = words[i].option;
        std::string flag = words[i].flag;
        std::optional<std::string> value = words[i].explicit_value;
        ++i;
        // Flags without a value: "-xy" reads as "-x -y" for one-letter flags.
        std::vector<const Option*> actions;
        // For "-abc" with flags -a and -b and a Text option -c, the word arrives as "-a" with
        // value "bc". Each turn records one flag and shifts by one letter, until "-c" ends the
        // loop without a value and takes the next word.
        while (o->kind == ValueKind::Help || o->kind == ValueKind::Flag) {
            if (!value) {
                actions.push_back(o);
                break;
            }
            // Only one-letter flags can be clustered; "--all=1" or "-a=" on a Flag option goes to
            // the error below.
            if (flag.size() == 2 && flag[1] != '-' && !value->empty()) {
                actions.push_back(o);
                std::string next_flag = std::string("-") + (*value)[0];
                const Option* next = command_.find_exact(next_flag);
                if (next == nullptr)
                    error("argument " + o->display_name() + ": ignored explicit argument " + repr_of(*value));
                flag = next_flag;
                value = value->size() > 1 ? std::optional<std::string>(value->substr(1)) : std::nullopt;
                o = next;
                continue;
            }
            error("argument " + o->display_name() + ": ignored explicit argument " + repr_of(*value));
        }
        if (o->kind == ValueKind::Text) {
            if (!value) {
                // The next word must be classified as positional: a negative number can serve as
                // the value, but "--" or another option cannot.
                if (i >= args.size() || words[i].kind != Word::Positional) {
                    error("argument " + o->display_name() + ": expected one argument");
                }
                value = args[i++];
            }
            check_choice(*o, *value);
            result.values[o->dest] = *value;
            actions.push_back(o);
        } else if (o->kind == ValueKind::List) {
            // An attached value gives a list of one item. Otherwise the list takes each following
            // positional word, so an option or "--" is needed to end it before a positional or
            // subcommand name.
            util::Json list = util::Json::array();
            if (value) {
                list.push_back(*value);
            } else {
                while (i < args.size() && words[i].kind == Word::Positional) list.push_back(args[i++]);
                if (list.empty()) error("argument " + o->display_name() + ": expected at least one argument");
            }
            result.values[o->dest] = list;
            actions.push_back(o);
        }
        // Help throws here, before check_required runs, so it works even when required arguments
        // are missing.
        for (const Option* a : actions) {
            seen_.insert(a);
            if (a->kind == ValueKind::Help) {
                out_ << format_help(command_, width_);
                out_.flush();
                throw ExitRequest(0);
            }
            if (a->kind == ValueKind::Flag) result.values[a->dest] = true;
        }
        return i;
    }

    void check_choice(const Option& o, const std::string& value) const {
        if (o.choices.empty()) return;
        for (const auto& c : o.choices) {
            if (c == value) return;
        }
        std::string allowed;
        for (const auto& c : o.choices) allowed += (allowed.empty() ? "" : ", ") + repr_of(c);
        error("argument " + o.display_name() + ": invalid choice: " + repr_of(value) + " (choose from " + allowed +
              ")");
    }

    // For subcommands add and rm the text begins "argument {add,rm}: invalid choice".
    std::string invalid_subcommand(const std::string& name) const {
        std::string metavar = "{";
        std::string allowed;
        for (const auto& s : command_.subcommands) {
            metavar += (metavar.size() > 1 ? "," : "") + s.name;
            allowed += (allowed.empty() ? "" : ", ") + repr_of(s.name);
        }
        return "argument " + metavar + "}: invalid choice: " + repr_of(name) + " (choose from " + allowed + ")";
    }

    // Decided by seen_ and not by the stored values, since defaults fill those too; all missing
    // names go into one message.
    void check_required() const {
        std::string missing;
        for (const auto& o : command_.options) {
            if (o.required && !seen_.count(&o)) missing += (missing.empty() ? "" : ", ") + o.display_name();
        }
        if (!missing.empty()) error("the following arguments are required: " + missing);
    }

    const Command& command_;
    std::ostream& out_;
    std::ostream& err_;
    size_t width_;
    std::set<const Option*> seen_;
};

}  // namespace

ParsedArgs parse_command_line(const Command& root, const std::vector<std::string>& args, std::ostream& out,
                              std::ostream& err, size_t width) {
    ParsedArgs result;
    result.handler = root.handler;
    Level level(root, out, err, width);
    std::vector<std::string> extras = level.parse(args, result);
    // Checked after the whole tree is parsed, so an error or help inside a subcommand comes first.
    if (!extras.empty()) {
        std::string joined;
        for (const auto& e : extras) joined += (joined.empty() ? "" : " ") + e;
        level.error("unrecognized arguments: " + joined);
    }
    return result;
}

}  // namespace ds::cli
