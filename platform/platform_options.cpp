/*
 * Turns the command line into PlatformOptions and describes the same options for the manual page.
 * parse_platform_options starts from the defaults in the struct, walks the arguments once and
 * stops at the first usage error with a message in error. When an option is repeated, the last
 * value wins. platform_option_docs takes its defaults from the same struct, but its list is
 * separate from the parser, so a new option has to be added to both.
 */
#include "platform_options.h"

#include <charconv>

namespace ds::platform {
namespace {

// The whole text must be a number up to 65535: 80x stops short of the end and 70000 is too large
// for a port, so both are refused. 0 is accepted.
bool parse_port(const std::string& text, unsigned short& out) {
    unsigned value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size() || value > 65535) return false;
    out = static_cast<unsigned short>(value);
    return true;
}

}  // namespace

const std::vector<PlatformOptionDoc>& platform_option_docs() {
    static const PlatformOptions d;
    static const std::vector<PlatformOptionDoc> docs = {
        {"--data", "DIR", "",
         "Data directory, created when missing: the SQLite state, the request log and the file storage. Required."},
        {"--seed", "FILE", "",
         "JSON seed (users, groups, permissions, task types, schemas, datasets), loaded into a new data "
         "directory only; later starts on the same directory keep their state and ignore it."},
        {"--listen", "ADDR", d.listen,
         "Address to listen on; any address of 127.0.0.0/8 works for a private platform."},
        {"--port", "N", std::to_string(d.management_port), "Management port (HTTP and WebSocket)."},
        {"--transfer-port", "N", std::to_string(d.transfer_port), "File-transfer port."},
        {"--extra-port", "N", "", "An extra port, for the services addressed by host:port (search, account)."},
        {"--threads", "N", std::to_string(d.threads), "Server threads."},
    };
    return docs;
}

std::optional<PlatformOptions> parse_platform_options(const std::vector<std::string>& args, std::string& error) {
    PlatformOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Consumes the next argument by moving i, whatever it looks like: in "--data --seed" the
        // directory becomes "--seed". The reference a still names the option itself, which the
        // port branch relies on.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--listen") {
            if (!value(o.listen)) return std::nullopt;
        } else if (a == "--data") {
            if (!value(o.data_dir)) return std::nullopt;
        } else if (a == "--seed") {
            if (!value(o.seed_file)) return std::nullopt;
        } else if (a == "--port" || a == "--transfer-port" || a == "--extra-port") {
            unsigned short port = 0;
            if (!value(v)) return std::nullopt;
            if (!parse_port(v, port)) {
                error = "bad port: " + v;
                return std::nullopt;
            }
            if (a == "--port") o.management_port = port;
            else if (a == "--transfer-port") o.transfer_port = port;
            else o.extra_port = port;
        } else if (a == "--threads") {
            if (!value(v)) return std::nullopt;
            // atoi gives 0 for text that does not start with a number; max raises that to 1, as it
            // does negative counts.
            o.threads = std::max(1, std::atoi(v.c_str()));
        } else {
            error = "unknown argument: " + a;
            return std::nullopt;
        }
    }
    if (o.data_dir.empty()) {
        error = "--data is required";
        return std::nullopt;
    }
    return o;
}

}  // namespace ds::platform
