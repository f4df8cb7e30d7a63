#pragma once
// Which service addresses a data centre uses, as a pure function of the hosts.
#include <optional>
#include <string>
#include <vector>

namespace ds::service {

// Host roles of the deployment. Named hosts may carry ":port"; the others are bare
// hosts served on the fixed ports 18001 (management) and 18004 (file transfer).
struct SiteHosts {
    std::string test, main, pub, beta, external;  // named hosts
    std::string d00, d4, d12, st, dev, local;     // fixed-port servers
    std::string datasync1, datasync2;             // d6 file-transfer servers
    std::vector<std::string> dev_names;           // the three developer DS_ENV values
};

struct ServiceEndpoints {
    std::optional<std::string> env;
    std::string management;       // HTTP
    std::string main_management;  // HTTP, main centre (sample ids)
    std::string ws_management;
    std::vector<std::string> file_push;
    std::optional<std::string> search, acc;
};

// The deployment's hosts, read through getenv with their built-in defaults.
SiteHosts site_hosts();

// Internal edition row for a data centre ("" counts as "d0"); absent when the table
// has no row for it.
std::optional<ServiceEndpoints> internal_endpoints(const std::string& idc, const std::string& ds_env,
                                                   const SiteHosts& hosts);

// External edition: the local machine for "d0", else the main host on the partner's
// debug machine, else the public external-service host.
ServiceEndpoints external_endpoints(const std::string& idc, bool kelmor, const SiteHosts& hosts);

}  // namespace ds::service
