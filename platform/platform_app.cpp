/*
 * Takes HTTP requests and WebSocket upgrades through fault injection, credential check and
 * routing, and logs the outcome. body_limit is asked first, on the header alone, and makes the
 * same route and credential checks that dispatch repeats when the request is handled. handle wraps
 * dispatch with faults, the size refusal and the log line, while upgrade does its own routing and
 * wraps an accepted handler for logging. Database, faults, log and service credential are shared
 * through context_.
 */
#include "platform_app.h"

#include <openssl/crypto.h>

#include <chrono>

#include "envelope.h"
#include "json_input.h"
#include "util/utf8.h"
#include "websocket_log.h"

namespace ds::platform {
namespace {

double now_seconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// An empty expected secret matches nothing, so with no credential configured the check refuses.
// Sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both; its
// running time does not depend on where they differ.
bool same_secret(const std::string& given, const std::string& expected) {
    return !expected.empty() && given.size() == expected.size() &&
           CRYPTO_memcmp(given.data(), expected.data(), expected.size()) == 0;
}

// Routes the client calls without any header at all.
bool needs_no_credential(const ServicePath& where) {
    return where.service == Service::Account && where.rest == "/internal/user/getInfoBySecondName";
}

// Matches the bare path and the same path under a service prefix, such as /search/common/healthz.
bool is_health_probe(const HttpRequest& request, const std::optional<ServicePath>& where) {
    return request.path == "/common/healthz" || (where && where->rest == "/common/healthz");
}

}  // namespace

// The time is taken here, before the request is handled, while the line is written afterwards, so
// lines in the log may be out of time order.
util::Json PlatformApp::log_entry(const HttpRequest& request) const {
    util::Json entry = util::Json::object();
    entry["time"] = now_seconds();
    entry["kind"] = "http";
    entry["port"] = request.port;
    entry["method"] = request.method;
    entry["path"] = request.target;
    util::Json headers = util::Json::object();
    for (const auto& [name, value] : request.header_list) {
        std::string lname = name;
        for (auto& c : lname) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lname == "authorization") {
            headers[name] = same_secret(value, context_.service_authorization) ? "<valid>" : "<invalid>";
        } else if (lname == "apikey") {
            // The key is replaced by its owner's name; an empty value is logged as unknown
            // whatever the lookup finds.
            auto row = context_.db.query_one("SELECT name FROM users WHERE apikey = ?1", {value});
            headers[name] = row.is_null() || value.empty() ? std::string("<unknown>")
                                                           : "<user:" + row["name"].get<std::string>() + ">";
        } else {
            headers[name] = value;
        }
    }
    entry["headers"] = headers;
    entry["body"] = std::string(util::utf8_prefix_bytes(request.body, kLoggedPayloadBytes));
    entry["body_size"] = request.body_size;
    // Only a body that fits the log whole is parsed: 1048576 bytes still is, one byte more is not,
    // since a document cut short would not parse.
    if (!request.body.empty() && request.body.size() <= kLoggedPayloadBytes) {
        auto parsed = parse_json_input(request.body);
        if (!parsed.is_discarded()) entry["json"] = parsed;
    }
    return entry;
}

// Returns 0 for requests that dispatch answers without running a handler. The refusal built here
// is thrown away; handle produces the response.
std::uint64_t PlatformApp::body_limit(const HttpRequest& head) {
    if (head.path == "/__fault") return is_loopback_address(head.peer) ? kJsonBodyLimit : 0;
    auto where = split_service_path(head.path);
    if (!where || is_health_probe(head, where)) return 0;
    const Route* route = router_.find(where->service, head.method, where->rest);
    if (!route) return 0;
    HttpResponse refusal;
    if (!authenticate(head, *where, refusal)) return 0;
    return route->body_limit;
}

HttpResponse PlatformApp::handle(const HttpRequest& request) {
    // Fault control is answered before any fault is taken, so an injected fault cannot block its
    // own removal. These requests are not logged either.
    if (request.path == "/__fault") return control_faults(request);
    util::Json entry = log_entry(request);
    HttpResponse res;
    auto fault = context_.faults.take(request.method, request.path);
    // Drop wins over a status, and both come ahead of the size check, so such a fault applies even
    // when the body is too large. A fault with neither lets the request run normally and adds its
    // delay to the response.
    if (fault && fault->drop) {
        res.drop = true;
    } else if (fault && fault->status != 0) {
        res = http_error(fault->status, fault->body);
    } else if (request.body_state == HttpRequest::BodyState::TooLarge) {
        res = http_error(413, "request body too large");
    } else {
        try {
            res = dispatch(request);
        } catch (const std::exception& e) {
            res = internal_error(e.what());
        }
    }
    if (fault) {
        res.delay_ms = fault->delay_ms;
        entry["fault"] = true;
    }
    entry["status"] = res.drop ? 0 : res.status;
    context_.log.write(entry);
    return res;
}

HttpResponse PlatformApp::control_faults(const HttpRequest& request) {
    if (!is_loopback_address(request.peer)) return http_error(403, "fault injection is only accepted from loopback");
    if (request.method == "DELETE") {
        context_.faults.clear();
        return envelope_ok();
    }
    if (request.method != "POST") return http_error(405, "POST or DELETE");
    if (request.body_state == HttpRequest::BodyState::TooLarge) return http_error(413, "request body too large");
    auto fault_request = parse_json_input(request.body);
    if (fault_request.is_discarded()) return http_error(400, "body is not JSON");
    try {
        if (fault_request.is_array()) {
            // The whole list is parsed before anything is added, so one bad element gives a 400
            // and leaves none of the others in force.
            std::vector<Fault> faults;
            for (const auto& one : fault_request) faults.push_back(FaultInjector::parse(one));
            for (auto& f : faults) context_.faults.add(std::move(f));
        } else {
            context_.faults.add(FaultInjector::parse(fault_request));
        }
    } catch (const std::exception& e) {
        return http_error(400, e.what());
    }
    return envelope_ok();
}

// External callers are identified by their API key, which leads to the user name. Internal callers
// share one service credential and name the user in a header. Whenever the result is nullopt,
// refusal has been filled in.
std::optional<Caller> PlatformApp::authenticate(const HttpRequest& request, const ServicePath& where,
                                                HttpResponse& refusal) {
    Caller caller;
    caller.external = where.external;
    if (where.external) {
        std::string key = request.header("apikey");
        // An empty key skips the query, so a user row with an empty apikey cannot match.
        auto row = key.empty() ? util::Json(nullptr)
                               : context_.db.query_one("SELECT name FROM users WHERE apikey = ?1", {key});
        if (row.is_null()) {
            refusal = envelope_fail("apikey无效，请确认配置的apikey是否正确", 401);
            return std::nullopt;
        }
        caller.user = row["name"].get<std::string>();
        return caller;
    }
    caller.user = request.header("userName");
    if (needs_no_credential(where)) return caller;
    if (!same_secret(request.header("Authorization"), context_.service_authorization)) {
        refusal = http_error(401, "unauthorized");
        return std::nullopt;
    }
    return caller;
}

// Health probes are answered before the credential is checked and need no route. A known path with
// an unregistered method is a 404, because the method is part of the route key.
HttpResponse PlatformApp::dispatch(const HttpRequest& request) {
    auto where = split_service_path(request.path);
    if (is_health_probe(request, where)) return envelope_ok("ok");
    if (!where) return http_error(404, "not found: " + request.path);
    const Route* route = router_.find(where->service, request.method, where->rest);
    if (!route) return http_error(404, "not found: " + request.path);
    HttpResponse refusal;
    auto caller = authenticate(request, *where, refusal);
    if (!caller) return refusal;
    // Errors caused by the request become envelopes with code 400, 404 or 1. Other exceptions pass
    // through to handle, which answers with an internal error.
    try {
        return route->handler(request, *caller);
    } catch (const BadRequest& e) {
        return envelope_fail(e.what(), 400);
    } catch (const NotFound& e) {
        return envelope_fail(e.what(), 404);
    } catch (const std::invalid_argument& e) {
        return envelope_fail(e.what(), 1);
    } catch (const util::Json::exception& e) {
        // A member of the wrong JSON type: the caller's fault, not a server failure to retry.
        return envelope_fail(std::string("请求参数格式错误: ") + e.what(), 400);
    }
}

// The specific refusal from authenticate is dropped here; upgrade answers a nullopt with its own
// 401.
std::optional<Caller> PlatformApp::authenticate_upgrade(const HttpRequest& request, const ServicePath& where) {
    HttpResponse ignored;
    auto caller = authenticate(request, where, ignored);
    if (!caller) return std::nullopt;
    std::string named = request.param("userName");
    // A key owned by u1 admits userName=u1 or an empty name, and another name throws. For an
    // internal caller this parameter replaces the name that authenticate read from the header.
    if (caller->external) {
        if (!named.empty() && named != caller->user) throw Forbidden("用户与apikey不符:" + named);
    } else {
        caller->user = named;
    }
    return caller;
}

std::unique_ptr<WebSocketHandler> PlatformApp::open_websocket(const HttpRequest& request, const WebSocketRoute& route,
                                                              const Caller& caller, std::shared_ptr<WebSocketPeer> peer,
                                                              const std::optional<Fault>& fault,
                                                              HttpResponse& refusal) {
    // One ConnectionLog serves both wrappers: the route is given the LoggedPeer instead of the raw
    // peer, and its own handler is returned inside a LoggedHandler.
    auto log = std::make_shared<ConnectionLog>(context_.log, peer);
    auto logged = std::make_shared<LoggedPeer>(peer, log, request.target, fault);
    auto inner = route(request, caller, logged);
    if (!inner) {
        refusal = http_error(400, "upgrade refused");
        return nullptr;
    }
    return std::make_unique<LoggedHandler>(std::move(inner), peer, log, request.target, fault);
}

std::unique_ptr<WebSocketHandler> PlatformApp::upgrade(const HttpRequest& request, std::shared_ptr<WebSocketPeer> peer,
                                                       HttpResponse& refusal) {
    util::Json entry = log_entry(request);
    entry["kind"] = "ws_open";
    auto where = split_service_path(request.path);
    const WebSocketRoute* route = where ? router_.find_websocket(where->service, where->rest) : nullptr;
    // Taken even when there is no route, which still ends in a 404. A fault status comes before
    // the credential check; a fault with status 0 is handed on to the connection's wrappers.
    auto fault = context_.faults.take(request.method, request.path);
    std::unique_ptr<WebSocketHandler> handler;
    try {
        if (!route) {
            refusal = http_error(404, "no WebSocket endpoint: " + request.path);
        } else if (fault && fault->status != 0) {
            refusal = http_error(fault->status, fault->body);
        } else if (auto caller = authenticate_upgrade(request, *where)) {
            handler = open_websocket(request, *route, *caller, peer, fault, refusal);
        } else {
            refusal = http_error(401, "unauthorized");
        }
    } catch (const Forbidden& e) {
        refusal = http_error(403, e.what());
    } catch (const BadRequest& e) {
        refusal = http_error(400, e.what());
    } catch (const NotFound& e) {
        refusal = http_error(404, e.what());
    } catch (const std::exception& e) {
        refusal = internal_error(e.what());
    }
    // Keeps a null handler from going back with a refusal that still says 200.
    if (handler == nullptr && refusal.status == 200) refusal = http_error(400, "upgrade refused");
    if (fault) entry["fault"] = true;
    entry["status"] = handler ? 101 : refusal.status;
    context_.log.write(entry);
    return handler;
}

}  // namespace ds::platform
