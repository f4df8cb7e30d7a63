/*
 * Splits a WebSocket address by plain string searches: the prefix decides on TLS, the first slash
 * or question mark ends the host part, and a missing port or path gets a default.
 */
#include <stdexcept>

#include "transport/websocket_client.h"

namespace ds::transport {

WebSocketUrl parse_websocket_url(const std::string& url) {
    WebSocketUrl out;
    std::string rest;
    if (url.rfind("ws://", 0) == 0) {
        rest = url.substr(5);
    } else if (url.rfind("wss://", 0) == 0) {
        out.secure = true;
        rest = url.substr(6);
    } else {
        throw std::invalid_argument("not a WebSocket address: " + url);
    }
    auto slash = rest.find_first_of("/?");
    std::string authority = rest.substr(0, slash);
    out.target = slash == std::string::npos ? "/" : rest.substr(slash);
    if (out.target[0] == '?') out.target = "/" + out.target;
    // A bracketed IPv6 literal keeps its colons.
    auto colon = authority.rfind(':');
    auto bracket = authority.rfind(']');
    // In "[::1]:8080" the last colon follows the bracket and starts the port; in "[::1]" it does
    // not, so the default port applies.
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
        out.host = authority.substr(0, colon);
        out.port = authority.substr(colon + 1);
    } else {
        out.host = authority;
        out.port = out.secure ? "443" : "80";
    }
    if (out.host.size() > 1 && out.host.front() == '[' && out.host.back() == ']')
        out.host = out.host.substr(1, out.host.size() - 2);
    if (out.host.empty() || out.port.empty()) throw std::invalid_argument("not a WebSocket address: " + url);
    return out;
}

}  // namespace ds::transport
