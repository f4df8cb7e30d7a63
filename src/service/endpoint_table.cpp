/*
 * Turns a data centre code and the deployment's hosts into a set of service addresses. Only
 * site_hosts reads settings; the two endpoint functions work from their arguments alone, so the
 * same input gives the same addresses. Internal rows start from a named host and overwrite what
 * differs, which means search and account stay on the named host even when management moves to a
 * fixed-port server. External rows are built separately and leave env, search and account unset.
 */
#include "service/endpoint_table.h"

#include "service/environment.h"

namespace ds::service {
namespace {

// Shared by the HTTP and WebSocket forms, which differ only in their scheme.
constexpr const char* kManagementPath = "/ds/management";
constexpr const char* kFileTransferPath = "/ds/datasync";

// This calls the two-argument getenv of this namespace, so the site file is consulted before the
// process environment.
std::string setting(const char* name, const char* fallback) { return getenv(name, fallback).value_or(""); }

// Empty parts are kept, so "a||b" gives "a", "" and "b", and an empty text gives one empty name.
// Without a further bar the length passed to substr exceeds what is left, and substr cuts it at
// the end of the text.
std::vector<std::string> split_names(const std::string& text) {
    std::vector<std::string> names;
    size_t start = 0;
    for (;;) {
        size_t bar = text.find('|', start);
        names.push_back(text.substr(start, bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return names;
}

// A named host: services on the scheme's default port.
ServiceEndpoints named(const std::string& host, const std::string& env) {
    ServiceEndpoints e;
    e.env = env;
    e.management = "http://" + host + kManagementPath;
    e.main_management = e.management;
    e.ws_management = "ws://" + host + kManagementPath;
    e.file_push = {"ws://" + host + kFileTransferPath};
    e.search = "http://" + host + "/search";
    e.acc = "http://" + host + "/account";
    return e;
}

std::string fixed_management(const std::string& host) { return "http://" + host + ":18001" + kManagementPath; }
std::string fixed_ws_management(const std::string& host) { return "ws://" + host + ":18001" + kManagementPath; }
std::string fixed_file_push(const std::string& host) { return "ws://" + host + ":18004" + kFileTransferPath; }
std::string named_file_push(const std::string& host) { return "ws://" + host + kFileTransferPath; }

// A fixed-port server for management and file transfer; search and account on a named host.
ServiceEndpoints fixed(const std::string& server, const std::string& service_host, const std::string& env) {
    // The named row comes first because it supplies search and account; the lines after it replace
    // the other addresses. A new address that must follow the server has to be replaced here too.
    ServiceEndpoints e = named(service_host, env);
    e.management = fixed_management(server);
    e.main_management = e.management;
    e.ws_management = fixed_ws_management(server);
    e.file_push = {fixed_file_push(server)};
    return e;
}

// A centre of the production network: its own server, sample ids at the main centre.
ServiceEndpoints centre(const std::string& server, const SiteHosts& hosts) {
    // main_management must be set after fixed, which points it at the centre's own server.
    ServiceEndpoints e = fixed(server, hosts.main, "prod");
    e.main_management = "http://" + hosts.main + kManagementPath;
    return e;
}

}  // namespace

SiteHosts site_hosts() {
    SiteHosts h;
    h.test = setting("DS_HOST_TEST", "test-platform.invalid");
    h.main = setting("DS_HOST_MAIN", "main-platform.invalid");
    h.pub = setting("DS_HOST_PUBLIC", "public-platform.invalid");
    h.beta = setting("DS_HOST_BETA", "beta-platform.invalid");
    h.external = setting("DS_HOST_EXTERNAL", "external-service.invalid");
    h.d00 = setting("DS_HOST_D00", "d00.invalid");
    h.d4 = setting("DS_HOST_D4", "d4.invalid");
    h.d12 = setting("DS_HOST_D12", "d12.invalid");
    h.st = setting("DS_HOST_ST", "st.invalid");
    h.dev = setting("DS_HOST_DEV", "dev-server.invalid");
    h.local = setting("DS_HOST_LOCAL", "127.0.0.1");
    h.datasync1 = setting("DS_HOST_DATASYNC1", "datasync1.invalid");
    h.datasync2 = setting("DS_HOST_DATASYNC2", "datasync2.invalid");
    h.dev_names = split_names(setting("DS_DEV_NAMES", "dev-a|dev-b|dev-c"));
    // Exactly three entries are kept: "x|y" is padded with an empty name and a fourth name is
    // dropped.
    h.dev_names.resize(3);
    return h;
}

std::optional<ServiceEndpoints> internal_endpoints(const std::string& idc, const std::string& ds_env,
                                                   const SiteHosts& hosts) {
    // An empty DS_ENV matches no developer, which also keeps padded empty names from being
    // selected.
    auto is_dev = [&](size_t i) {
        return !ds_env.empty() && i < hosts.dev_names.size() && ds_env == hosts.dev_names[i];
    };
    // The developer rows apply only in this data centre. Each one returns early, and other DS_ENV
    // values fall through to the test platform.
    if (idc.empty() || idc == "d0") {
        ServiceEndpoints e = named(hosts.test, "test");
        if (is_dev(0)) return e;
        if (is_dev(1)) {
            e.management = fixed_management(hosts.local);
            e.main_management = e.management;
            e.ws_management = fixed_ws_management(hosts.local);
            // Two entries, even equal ones, make get_active_url probe their health; a single entry
            // is used unprobed.
            e.file_push = {fixed_file_push(hosts.local), fixed_file_push(hosts.local)};
            return e;
        }
        if (is_dev(2)) {
            e.management = fixed_management(hosts.dev);
            e.main_management = e.management;
            e.ws_management = fixed_ws_management(hosts.dev);
            // The developer's server is listed first, so it is preferred while healthy and the
            // test platform is the fallback.
            e.file_push = {fixed_file_push(hosts.dev), named_file_push(hosts.test)};
            return e;
        }
        e.file_push = {named_file_push(hosts.test), named_file_push(hosts.test)};
        return e;
    }
    if (idc == "d00") return fixed(hosts.d00, hosts.test, "test");
    if (idc == "d000") return fixed(hosts.local, hosts.test, "test");
    // The two DS_ENV cases keep the one file-transfer address of their named host; the default row
    // replaces it with two dedicated servers.
    if (idc == "d6") {
        if (ds_env == "test-prod") return named(hosts.pub, "prod");
        if (ds_env == "beta") return named(hosts.beta, "prod");
        ServiceEndpoints e = named(hosts.main, "prod");
        e.file_push = {fixed_file_push(hosts.datasync1), fixed_file_push(hosts.datasync2)};
        return e;
    }
    // These centres differ only in their server, so a further one needs a host role and a line
    // here.
    if (idc == "d4") return centre(hosts.d4, hosts);
    if (idc == "d12") return centre(hosts.d12, hosts);
    if (idc == "st") return centre(hosts.st, hosts);
    return std::nullopt;
}

ServiceEndpoints external_endpoints(const std::string& idc, bool kelmor, const SiteHosts& hosts) {
    std::string http, ws;
    // Only the local machine is addressed in plain HTTP on a port; the other hosts use the
    // encrypted schemes.
    if (idc == "d0") {
        http = "http://" + hosts.local + ":18001/ds/external";
        ws = "ws://" + hosts.local + ":18001/ds/external";
    } else {
        const std::string& host = kelmor ? hosts.main : hosts.external;
        http = "https://" + host + "/ds/external";
        ws = "wss://" + host + "/ds/external";
    }
    ServiceEndpoints e;
    e.management = http;
    e.main_management = http;
    e.ws_management = ws;
    // Management and file transfer share one WebSocket address here.
    e.file_push = {ws, ws};
    return e;
}

}  // namespace ds::service
