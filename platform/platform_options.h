#pragma once
// Command line of ds-platform.
#include <optional>
#include <string>
#include <vector>

namespace ds::platform {

struct PlatformOptions {
    std::string listen = "127.0.0.1";
    std::string data_dir;
    std::string seed_file;
    unsigned short management_port = 18001;
    unsigned short transfer_port = 18004;
    std::optional<unsigned short> extra_port;
    int threads = 4;
};

// One option of the command line, for the manual page.
struct PlatformOptionDoc {
    std::string flag;
    std::string value;          // argument name; empty for none
    std::string default_value;  // empty for none
    std::string help;
};
const std::vector<PlatformOptionDoc>& platform_option_docs();

// Parses argv; on a usage error returns nullopt and fills `error`.
std::optional<PlatformOptions> parse_platform_options(const std::vector<std::string>& args, std::string& error);

inline constexpr const char* kPlatformUsage =
    "usage: ds-platform --data DIR [--seed FILE] [--listen ADDR] [--port N] [--transfer-port N]\n"
    "                   [--extra-port N] [--threads N]\n"
    "The service credential for internal-edition requests is read from the environment\n"
    "variable DS_SERVICE_AUTHORIZATION (or the seed's settings.serviceAuthorization).\n";

}  // namespace ds::platform
