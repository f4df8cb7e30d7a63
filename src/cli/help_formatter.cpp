/*
 * Turns a Command into its usage text and its help page. format_help() hands the command to
 * Layout, which puts format_usage() first, sorts the options into positional and optional entries,
 * derives one common help column from them and then renders each entry. Usage is broken between
 * whole parts, so a flag and its value stay together. Both functions rely on the width they are
 * given; help_text_width() is the one that looks at the environment and the terminal.
 */
#include "cli/help_formatter.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "cli/text_wrap.h"
#include "util/utf8.h"

namespace ds::cli {
namespace {

// Upper limit for the column where help texts start; an invocation too long for it gets its help
// on the next line.
constexpr size_t kMaxHelpPosition = 24;

// Column arithmetic goes through this instead of size(), because a byte count overstates non-ASCII
// text.
size_t length(const std::string& text) { return util::utf8_length(text); }

std::string spaces(size_t n) { return std::string(n, ' '); }

std::string subcommands_metavar(const Command& command) {
    std::string out = "{";
    for (size_t i = 0; i < command.subcommands.size(); ++i) out += (i ? "," : "") + command.subcommands[i].name;
    return out + "}";
}

std::string value_usage(const Option& o) {
    std::string m = o.metavar();
    // A list shows that its value may repeat: "RAW_ANN [RAW_ANN ...]".
    if (o.kind == ValueKind::List) return m + " [" + m + " ...]";
    return m;
}

// One entry of the help listing: its invocation, help text and indent.
struct Entry {
    std::string invocation;
    std::optional<std::string> help;
    size_t indent;
};

// Repeats the value after each flag, as in "-n NAME, --name NAME"; flags without a value are just
// joined, as in "-h, --help".
std::string invocation_of(const Option& o) {
    if (o.positional()) return o.metavar();
    if (o.kind == ValueKind::Help || o.kind == ValueKind::Flag) {
        std::string out;
        for (const auto& f : o.flags) out += (out.empty() ? "" : ", ") + f;
        return out;
    }
    std::string out;
    for (const auto& f : o.flags) out += (out.empty() ? "" : ", ") + f + " " + value_usage(o);
    return out;
}

// Fills lines greedily with whole parts. With a prefix, the first line is measured from the end of
// that prefix and returned without indent, because the caller prints the prefix itself.
std::vector<std::string> usage_lines(const std::string& indent, const std::vector<std::string>& parts,
                                     size_t text_width, const std::string* prefix) {
    std::vector<std::string> lines;
    std::vector<std::string> line;
    size_t indent_length = indent.size();
    // The 1 taken off cancels the space counted before the first part. With "usage: " the count
    // starts at 6, and "ds create" brings it to 16, which is 7 + 9.
    size_t line_length = (prefix ? length(*prefix) : indent_length) - 1;
    auto flush = [&] {
        std::string joined;
        for (size_t i = 0; i < line.size(); ++i) joined += (i ? " " : "") + line[i];
        lines.push_back(indent + joined);
        line.clear();
    };
    for (const auto& part : parts) {
        // A part wider than the line still gets a line of its own; the check for an empty line
        // avoids emitting a blank one before it.
        if (line_length + 1 + length(part) > text_width && !line.empty()) {
            flush();
            line_length = indent_length - 1;
        }
        line.push_back(part);
        line_length += length(part) + 1;
    }
    if (!line.empty()) flush();
    if (prefix && !lines.empty()) lines[0] = lines[0].substr(indent.size());
    return lines;
}

// Renders one help page. help() has to set help_position_ before it calls entry(), which aligns
// everything to that column.
class Layout {
public:
    Layout(const Command& command, size_t width) : command_(command), width_(width) {}

    std::string help() {
        std::string out = format_usage(command_, width_) + "\n";
        if (!command_.description.empty()) out += fill(command_.description);
        std::vector<Entry> positionals;
        std::vector<Entry> optionals;
        for (const auto& o : command_.options) {
            (o.positional() ? positionals : optionals).push_back({invocation_of(o), o.help, 2});
        }
        std::vector<Entry> group;
        if (command_.has_subcommands()) {
            positionals.push_back({subcommands_metavar(command_), command_.subcommands_help, 2});
            // Sub-command names are listed below the {a,b} entry of their group, two columns
            // further in.
            for (const auto& s : command_.subcommands) group.push_back({s.name, s.help, 4});
        }
        size_t longest = 0;
        for (const auto* list : {&positionals, &optionals, &group}) {
            for (const auto& e : *list) longest = std::max(longest, length(e.invocation) + 2);
        }
        // A command with nothing but "-h, --help" has longest = 10 + 2, so its help starts at
        // column 14.
        help_position_ = std::min(longest + 2, max_help_position());
        std::string sections;
        if (!positionals.empty()) {
            sections += "positional arguments:\n";
            for (const auto& e : positionals) sections += entry(e);
            for (const auto& e : group) sections += entry(e);
            sections += "\n";
        }
        if (!optionals.empty()) {
            sections += "options:\n";
            for (const auto& e : optionals) sections += entry(e);
            sections += "\n";
        }
        out += sections;
        if (!command_.epilog.empty()) out += fill(command_.epilog);
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out + "\n";
    }

private:
    // Leaves at least 20 columns for help where it can: width 30 gives 10, width 44 and up gives
    // 24. Below 24 the fixed 4 also keeps the unsigned subtraction from wrapping around.
    size_t max_help_position() const { return std::min(kMaxHelpPosition, width_ >= 24 ? width_ - 20 : size_t{4}); }

    std::vector<std::string> help_lines(const std::string& text, size_t width) const {
        return command_.raw_text ? split_lines(text) : wrap_text(text, width);
    }

    // A paragraph (description, epilog) followed by a blank line.
    std::string fill(const std::string& text) const {
        // text must not be empty, which help() checks before calling. Raw text that already ends
        // in a line break gets one more, other text two, so one blank line follows either way.
        if (command_.raw_text) return text.back() == '\n' ? text + "\n" : text + "\n\n";
        std::string out;
        for (const auto& line : wrap_text(text, std::max<size_t>(width_, 11))) out += line + "\n";
        return out + "\n";
    }

    std::string entry(const Entry& e) const {
        // Help never gets fewer than 11 columns, even if the line then runs past the width.
        size_t help_width = width_ > help_position_ + 11 ? width_ - help_position_ : 11;
        // May be negative at tiny widths: then the help starts on its own line.
        long action_width = static_cast<long>(help_position_) - static_cast<long>(e.indent) - 2;
        std::string out = spaces(e.indent) + e.invocation;
        if (!e.help || e.help->empty()) return out + "\n";
        size_t first_indent;
        // At column 14, "-h, --help" has an action width of 14 - 2 - 2 = 10, so it just fits and
        // is followed by two spaces.
        if (static_cast<long>(length(e.invocation)) <= action_width) {
            out += spaces(static_cast<size_t>(action_width) - length(e.invocation) + 2);
            first_indent = 0;
        } else {
            out += "\n";
            first_indent = help_position_;
        }
        std::vector<std::string> lines = help_lines(*e.help, help_width);
        // The next line reads lines[0], so there must be at least one.
        if (lines.empty()) lines.push_back("");
        out += spaces(first_indent) + lines[0] + "\n";
        for (size_t i = 1; i < lines.size(); ++i) out += spaces(help_position_) + lines[i] + "\n";
        return out;
    }

    const Command& command_;
    size_t width_;
    size_t help_position_ = 0;
};

}  // namespace

size_t help_text_width() {
    long columns = 0;
    // atol() returns 0 for text that is not a number, so such a value falls through to the
    // terminal query.
    if (const char* env = std::getenv("COLUMNS")) columns = std::atol(env);
    if (columns <= 0) {
        winsize ws{};
        // Fails when stdout is not a terminal, for example in a pipe; the width then ends up as 80
        // - 2 = 78.
        if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) columns = ws.ws_col;
    }
    if (columns <= 0) columns = 80;
    // The lower bound of 1 keeps a tiny column count from turning into a huge size_t.
    return static_cast<size_t>(std::max(columns - 2, 1L));
}

std::string format_usage(const Command& command, size_t width) {
    const std::string prefix = "usage: ";
    std::vector<std::string> optional_parts;
    std::vector<std::string> positional_parts;
    for (const auto& o : command.options) {
        if (o.positional()) {
            positional_parts.push_back(o.metavar());
            continue;
        }
        // Usage shows the first flag alone, and brackets mark what may be left out: "[-zhn
        // ZH_NAME]" but "-n NAME" when required.
        std::string part = o.flags.front();
        if (o.kind == ValueKind::Text || o.kind == ValueKind::List) part += " " + value_usage(o);
        optional_parts.push_back(o.required ? part : "[" + part + "]");
    }
    if (command.has_subcommands()) {
        positional_parts.push_back(subcommands_metavar(command));
        positional_parts.push_back("...");
    }
    std::string usage = command.prog;
    for (const auto* parts : {&optional_parts, &positional_parts}) {
        for (const auto& p : *parts) usage += " " + p;
    }
    if (length(prefix) + length(usage) > width) {
        std::vector<std::string> lines;
        const std::string& prog = command.prog;
        // If the program name leaves enough room, wrapped lines align behind it: "ds create" gives
        // an indent of 7 + 9 + 1 = 17. At width 78 the limit is 58 columns.
        if (length(prefix) + length(prog) <= width * 3 / 4) {
            std::string indent = spaces(length(prefix) + length(prog) + 1);
            std::vector<std::string> first{prog};
            if (!optional_parts.empty()) {
                first.insert(first.end(), optional_parts.begin(), optional_parts.end());
                lines = usage_lines(indent, first, width, &prefix);
                // Positionals start on a new line once the usage has to wrap, even if they would
                // fit behind the last option.
                auto more = usage_lines(indent, positional_parts, width, nullptr);
                lines.insert(lines.end(), more.begin(), more.end());
            } else {
                first.insert(first.end(), positional_parts.begin(), positional_parts.end());
                lines = usage_lines(indent, first, width, &prefix);
            }
        } else {
            std::string indent = spaces(length(prefix));
            std::vector<std::string> all = optional_parts;
            all.insert(all.end(), positional_parts.begin(), positional_parts.end());
            lines = usage_lines(indent, all, width, nullptr);
            // The long program name takes the first line alone, and the parts follow below it,
            // indented by the width of "usage: ".
            lines.insert(lines.begin(), prog);
        }
        usage.clear();
        for (size_t i = 0; i < lines.size(); ++i) usage += (i ? "\n" : "") + lines[i];
    }
    return prefix + usage + "\n";
}

std::string format_help(const Command& command, size_t width) { return Layout(command, width).help(); }

}  // namespace ds::cli
