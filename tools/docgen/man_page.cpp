#include "man_page.h"

#include "cli/help_formatter.h"
#include "completion_words.h"
#include "roff.h"

namespace ds::docgen {
namespace {

constexpr size_t kUnwrapped = 100000;  // usage lines stay whole; groff fills them

std::string edition_note(Editions e) {
    if (e.internal && !e.external) return "Internal edition only.";
    if (e.external && !e.internal) return "External edition only.";
    return "";
}

std::string option_item(const DocGrammar& grammar, const cli::Command& c, const cli::Option& o) {
    std::string head;
    if (o.positional()) {
        head = roff_italic(o.dest);
    } else {
        for (const auto& f : o.flags) head += (head.empty() ? "" : ", ") + roff_bold(f);
        if (o.kind == cli::ValueKind::Text || o.kind == cli::ValueKind::List) {
            head += " " + roff_italic(o.metavar());
            if (o.kind == cli::ValueKind::List) head += " ...";
        }
    }
    std::string body = roff_text(o.help.value_or(""));
    std::vector<std::string> notes;
    if (o.required && !o.positional()) notes.push_back("Required.");
    if (!o.choices.empty()) {
        std::string list;
        for (const auto& choice : o.choices) list += (list.empty() ? "" : ", ") + roff_bold(choice);
        notes.push_back("One of " + list + ".");
    }
    if (o.default_value && !o.default_value->empty()) notes.push_back("Default: " + roff_bold(*o.default_value) + ".");
    if (o.local_path) notes.push_back(o.kind == cli::ValueKind::List ? "Local paths." : "A local path.");
    if (std::string e = edition_note(grammar.editions_of(c, o)); !e.empty()) notes.push_back(e);
    std::string joined;
    for (const auto& n : notes) joined += (joined.empty() ? "" : " ") + n;
    if (!body.empty() && !joined.empty()) body += "\n.br\n";
    return ".TP\n" + head + "\n" + body + joined + "\n";
}

std::string command_section(const DocGrammar& grammar, const cli::Command& parent, const cli::SubCommand& sub) {
    const cli::Command& c = *sub.command;
    std::string out = ".SS \"" + roff_text(command_path(c)) + "\"\n";
    std::string summary = roff_text(sub.help.value_or(""));
    if (std::string ext = grammar.external_help(parent, sub.name); !ext.empty())
        summary += " (external edition: " + roff_text(ext) + ")";
    if (std::string e = edition_note(grammar.editions_of(c)); !e.empty()) summary += " " + e;
    out += summary + "\n.PP\n";
    std::string usage = cli::format_usage(c, kUnwrapped);
    out += roff_text(usage.substr(usage.find(' ') + 1));
    if (!c.description.empty()) out += ".PP\n" + roff_text(c.description) + "\n";
    for (const auto& o : c.options)
        if (o.kind != cli::ValueKind::Help) out += option_item(grammar, c, o);
    if (!c.epilog.empty()) out += ".PP\n.nf\n" + roff_text(c.epilog) + ".fi\n";
    for (const auto& s : c.subcommands) out += command_section(grammar, c, s);
    return out;
}

}  // namespace

std::string ds_man_page(const DocGrammar& grammar) {
    const cli::Command& root = grammar.root();
    std::string out =
        ".\\\" Generated from the command grammar by ds-docgen; do not edit.\n"
        ".TH DS 1 \"\" \"ds\" \"User Commands\"\n"
        ".nh\n"
        ".ad l\n"
        ".SH NAME\n"
        "ds \\- command-line client of the speech-data platform\n"
        ".SH SYNOPSIS\n";
    std::string usage = cli::format_usage(root, kUnwrapped);
    out += roff_text(usage.substr(usage.find(' ') + 1));
    out +=
        ".br\n"
        "ds \\fIcommand\\fR \\-h\n"
        ".SH DESCRIPTION\n"
        "ds keeps a dataset of the platform in a local workspace directory: \\fBcreate\\fR and "
        "\\fBclone\\fR make one, \\fBadd\\fR, \\fBupdate\\fR and \\fBrm\\fR stage changes, \\fBpush\\fR sends them "
        "into the working version and \\fBrelease\\fR publishes it.\n"
        "Messages are printed in Chinese; a failed command prints one error line and exits with status 1.\n"
        ".PP\n"
        "Two editions share the program: the internal edition, for the platform's own clusters, and the "
        "external edition, with a personal API key and fewer commands, chosen by the site environment file.\n"
        "This page lists both; what only one edition has is marked.\n"
        ".SH OPTIONS\n";
    for (const auto& o : root.options) out += option_item(grammar, root, o);
    out += ".SH COMMANDS\n";
    for (const auto& s : root.subcommands) out += command_section(grammar, root, s);
    out +=
        ".SH ENVIRONMENT\n"
        "Settings are read from the site environment file first, then from the environment.\n"
        ".TP\n\\fBDS_SITE_ENV_FILE\\fR, \\fBDS_SITE_ENV_FILE_ALT\\fR\n"
        "Paths of the primary and the alternate site environment file (environment only).\n"
        ".TP\n\\fBDS_IDC\\fR, \\fBDS_ENV\\fR\n"
        "The data centre of this site and its environment variant.\n"
        ".TP\n\\fBDS_HOST_LOCAL\\fR, \\fBDS_HOST_TEST\\fR, ...\n"
        "Host names of the platform's services (a host may carry :port).\n"
        ".TP\n\\fBDS_SERVICE_AUTHORIZATION\\fR\n"
        "The service credential of the internal edition. Never printed or logged.\n"
        ".TP\n\\fBDS_BATCH_UPLOAD\\fR\n"
        "Number of parallel file uploads of \\fBpush\\fR.\n"
        ".TP\n\\fBDS_IS_DEBUG\\fR\n"
        "\\fBDEBUG\\fR turns debug output on, as \\fB\\-\\-debug\\fR does.\n"
        ".SH FILES\n"
        ".TP\n\\fI/hpc_stor08/client/env/env\\fR\n"
        "The site environment file (\\fBKEY=value\\fR lines); without one, ds runs as the external edition.\n"
        ".TP\n\\fI~/.KOVA/ds.cfg\\fR\n"
        "The API key of the external edition.\n"
        ".TP\n\\fI.ds_cache/\\fR\n"
        "Marks a workspace root and holds its cache and staged changes.\n"
        ".SH EXIT STATUS\n"
        "0 on success and after help; 1 when a command fails; 2 for a command-line error.\n"
        ".SH SEE ALSO\n"
        "ds\\-platform(1)\n";
    return out;
}

}  // namespace ds::docgen
