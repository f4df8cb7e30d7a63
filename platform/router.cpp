/*
 * Splits a request path into a service and the rest, then finds what was registered under exactly
 * those two, plus the method for HTTP routes. Internal and external management paths share their
 * routes, because the external flag travels in ServicePath and is not part of the lookup key.
 */
#include "router.h"

namespace ds::platform {

std::optional<ServicePath> split_service_path(const std::string& path) {
    static const struct {
        const char* prefix;
        Service service;
        bool external;
    } prefixes[] = {
        {"/ds/management", Service::Management, false}, {"/ds/datasync", Service::Management, false},
        {"/ds/external", Service::Management, true},    {"/search", Service::Search, false},
        {"/account", Service::Account, false},
    };
    for (const auto& p : prefixes) {
        std::string prefix = p.prefix;
        // The prefix must be followed by a slash: /search/a gives the rest /a, while /search and
        // /searching match nothing here.
        if (path.compare(0, prefix.size(), prefix) == 0 && path.size() > prefix.size() && path[prefix.size()] == '/')
            return ServicePath{p.service, p.external, path.substr(prefix.size())};
    }
    return std::nullopt;
}

void Router::add(Service service, const std::string& method, const std::string& rest, RouteHandler handler,
                 std::uint64_t body_limit) {
    // A second add for the same service, method and rest replaces the first.
    routes_[{service, method, rest}] = Route{std::move(handler), body_limit};
}

void Router::add_websocket(Service service, const std::string& rest, WebSocketRoute route) {
    websockets_[{service, rest}] = std::move(route);
}

const Route* Router::find(Service service, const std::string& method, const std::string& rest) const {
    auto it = routes_.find({service, method, rest});
    return it == routes_.end() ? nullptr : &it->second;
}

const WebSocketRoute* Router::find_websocket(Service service, const std::string& rest) const {
    auto it = websockets_.find({service, rest});
    return it == websockets_.end() ? nullptr : &it->second;
}

}  // namespace ds::platform
