#pragma once
// Route tables of the three services. A management route answers under /ds/management
// (internal edition), /ds/external (external edition) and /ds/datasync (file transfer);
// search under /search, account under /account.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "http_types.h"
#include "websocket_handler.h"

namespace ds::platform {

enum class Service { Management, Search, Account };

// Who is asking: resolved from the credential before a route runs.
struct Caller {
    bool external = false;
    std::string user;  // external: the API key's owner; internal: the userName header (may be empty)
};

using RouteHandler = std::function<HttpResponse(const HttpRequest&, const Caller&)>;
using WebSocketRoute = std::function<std::unique_ptr<WebSocketHandler>(
    const HttpRequest&, const Caller&, std::shared_ptr<WebSocketPeer>)>;

// A request path split into its service and the path below the service prefix.
struct ServicePath {
    Service service;
    bool external;     // under /ds/external
    std::string rest;  // e.g. "/dataset/getDsByDsName"
};

std::optional<ServicePath> split_service_path(const std::string& path);

class Router {
public:
    void add(Service service, const std::string& method, const std::string& rest, RouteHandler handler);
    void add_websocket(Service service, const std::string& rest, WebSocketRoute route);
    const RouteHandler* find(Service service, const std::string& method, const std::string& rest) const;
    const WebSocketRoute* find_websocket(Service service, const std::string& rest) const;

private:
    std::map<std::tuple<Service, std::string, std::string>, RouteHandler> routes_;
    std::map<std::pair<Service, std::string>, WebSocketRoute> websockets_;
};

}  // namespace ds::platform
