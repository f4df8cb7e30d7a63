#include "man_page.h"
#include "platform_options.h"
#include "roff.h"

namespace ds::docgen {

std::string platform_man_page() {
    const auto& options = platform::platform_option_docs();
    std::string out =
        ".\\\" Generated from the option table of ds-platform by ds-docgen; do not edit.\n"
        ".TH DS-PLATFORM 1 \"\" \"ds\" \"User Commands\"\n"
        ".nh\n"
        ".ad l\n"
        ".SH NAME\n"
        "ds\\-platform \\- the bundled speech-data platform that ds talks to\n"
        ".SH SYNOPSIS\n"
        ".B ds\\-platform\n";
    for (const auto& o : options) {
        std::string word = roff_bold(o.flag) + (o.value.empty() ? "" : " " + roff_italic(o.value));
        out += o.flag == "--data" ? word + "\n" : "[" + word + "]\n";
    }
    out +=
        ".SH DESCRIPTION\n"
        "\\fBds\\-platform\\fR serves every HTTP and WebSocket endpoint that \\fBds\\fR(1) uses, with its state in "
        "SQLite and its files below a data directory, for trying \\fBds\\fR offline, for tests and benchmarks.\n"
        "Every route answers on every port: the management and external prefixes, file transfer, search, "
        "account and the health probe \\fI/common/healthz\\fR.\n"
        ".PP\n"
        "Point \\fBds\\fR at it with a site environment file holding \\fBDS_IDC=d000\\fR, "
        "\\fBDS_HOST_LOCAL=\\fR\\fIaddress\\fR, \\fBDS_HOST_TEST=\\fR\\fIaddress\\fR:\\fIextra\\-port\\fR and "
        "\\fBDS_SERVICE_AUTHORIZATION=\\fR\\fIcredential\\fR, named by \\fBDS_SITE_ENV_FILE\\fR.\n"
        ".SH OPTIONS\n";
    for (const auto& o : options) {
        out += ".TP\n" + roff_bold(o.flag) + (o.value.empty() ? "" : " " + roff_italic(o.value)) + "\n" +
               roff_text(o.help);
        if (!o.default_value.empty()) out += " Default: " + roff_bold(o.default_value) + ".";
        out += "\n";
    }
    out +=
        ".TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\n"
        "Print the usage and exit.\n"
        ".SH ENVIRONMENT\n"
        ".TP\n\\fBDS_SERVICE_AUTHORIZATION\\fR\n"
        "The service credential that internal-edition requests must carry as \\fIAuthorization\\fR (else the "
        "seed's \\fIsettings.serviceAuthorization\\fR). It is kept in memory only and never logged; without one, "
        "internal-edition requests are refused. External-edition requests carry the \\fIapikey\\fR of a seeded "
        "user.\n"
        ".SH FILES\n"
        "Below the data directory:\n"
        ".TP\n\\fIplatform.db\\fR\n"
        "The SQLite state.\n"
        ".TP\n\\fIrequests.jsonl\\fR\n"
        "One JSON line per HTTP request and WebSocket frame, without secrets.\n"
        ".TP\n\\fIstorage/\\fR\\fIdsName\\fR\\fI/\\fR\n"
        "The files of each dataset: \\fIraws/\\fR, \\fIextras/\\fR\\fIversion\\fR, "
        "\\fIsample_files/\\fR\\fIversion\\fR.\n"
        ".SH NOTES\n"
        "Fault injection (\\fIPOST /__fault\\fR) is accepted from loopback peers only.\n"
        ".SH SEE ALSO\n"
        "ds(1)\n";
    return out;
}

}  // namespace ds::docgen
