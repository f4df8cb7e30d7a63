#pragma once
// The socket layer of ds-platform: HTTP/1.1 with keep-alive and WebSocket upgrades on
// one address and several ports. The only place that includes the socket library.
#include <memory>
#include <string>
#include <vector>

#include "request_handler.h"

namespace ds::platform {

class HttpServer {
public:
    // Binds every port at once; throws std::runtime_error when one cannot be bound.
    HttpServer(RequestHandler& handler, const std::string& address, const std::vector<unsigned short>& ports,
               int threads);
    ~HttpServer();
    // Serves until stop() or SIGINT/SIGTERM.
    void run();
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ds::platform
