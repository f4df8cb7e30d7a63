#pragma once
// Route tables of the three services. A management route answers under /ds/management
// (internal edition), /ds/external (external edition) and /ds/datasync (file transfer);
// search under /search, account under /account.
#include <cstdint>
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

// Bodies are read only after the route and the credential are known, up to the route's limit.
inline constexpr std::uint64_t kJsonBodyLimit = 8ULL << 20;     // the client's largest JSON bodies are ~100 KiB
inline constexpr std::uint64_t kUploadBodyLimit = 64ULL << 20;  // multipart file uploads

struct Route {
    RouteHandler handler;
    std::uint64_t body_limit = kJsonBodyLimit;
};
using WebSocketRoute =
    std::function<std::unique_ptr<WebSocketHandler>(const HttpRequest&, const Caller&, std::shared_ptr<WebSocketPeer>)>;

// A request path split into its service and the path below the service prefix.
struct ServicePath {
    Service service;
    bool external;     // under /ds/external
    std::string rest;  // e.g. "/dataset/getDsByDsName"
};

std::optional<ServicePath> split_service_path(const std::string& path);

class Router {
public:
    void add(Service service, const std::string& method, const std::string& rest, RouteHandler handler,
             std::uint64_t body_limit = kJsonBodyLimit);
    void add_websocket(Service service, const std::string& rest, WebSocketRoute route);
    const Route* find(Service service, const std::string& method, const std::string& rest) const;
    const WebSocketRoute* find_websocket(Service service, const std::string& rest) const;

private:
    std::map<std::tuple<Service, std::string, std::string>, Route> routes_;
    std::map<std::pair<Service, std::string>, WebSocketRoute> websockets_;
};

}  // namespace ds::platform
