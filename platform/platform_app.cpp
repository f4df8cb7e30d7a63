#include "platform_app.h"

#include <openssl/crypto.h>

#include <chrono>

#include "envelope.h"
#include "websocket_log.h"

namespace ds::platform {
namespace {

double now_seconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

bool same_secret(const std::string& given, const std::string& expected) {
    return !expected.empty() && given.size() == expected.size() &&
           CRYPTO_memcmp(given.data(), expected.data(), expected.size()) == 0;
}

// Routes the client calls without any header at all.
bool needs_no_credential(const ServicePath& where) {
    return where.service == Service::Account && where.rest == "/internal/user/getInfoBySecondName";
}

}  // namespace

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
            auto row = context_.db.query_one("SELECT name FROM users WHERE apikey = ?1", {value});
            headers[name] = row.is_null() || value.empty() ? std::string("<unknown>")
                                                           : "<user:" + row["name"].get<std::string>() + ">";
        } else {
            headers[name] = value;
        }
    }
    entry["headers"] = headers;
    entry["body"] = request.body;
    if (!request.body.empty()) {
        auto parsed = util::Json::parse(request.body, nullptr, false);
        if (!parsed.is_discarded()) entry["json"] = parsed;
    }
    return entry;
}

HttpResponse PlatformApp::handle(const HttpRequest& request) {
    if (request.path == "/__fault") return control_faults(request);
    util::Json entry = log_entry(request);
    HttpResponse res;
    auto fault = context_.faults.take(request.method, request.path);
    if (fault && fault->drop) {
        res.drop = true;
    } else if (fault && fault->status != 0) {
        res = http_error(fault->status, fault->body);
    } else {
        res = dispatch(request);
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
    auto fault_request = util::Json::parse(request.body, nullptr, false);
    if (fault_request.is_discarded()) return http_error(400, "body is not JSON");
    try {
        if (fault_request.is_array()) {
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

std::optional<Caller> PlatformApp::authenticate(const HttpRequest& request, const ServicePath& where,
                                                HttpResponse& refusal) {
    Caller caller;
    caller.external = where.external;
    if (where.external) {
        std::string key = request.header("apikey");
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

HttpResponse PlatformApp::dispatch(const HttpRequest& request) {
    if (request.path == "/common/healthz") return envelope_ok("ok");
    auto where = split_service_path(request.path);
    if (!where) return http_error(404, "not found: " + request.path);
    if (where->rest == "/common/healthz") return envelope_ok("ok");
    const RouteHandler* route = router_.find(where->service, request.method, where->rest);
    if (!route) return http_error(404, "not found: " + request.path);
    HttpResponse refusal;
    auto caller = authenticate(request, *where, refusal);
    if (!caller) return refusal;
    try {
        return (*route)(request, *caller);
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

std::unique_ptr<WebSocketHandler> PlatformApp::upgrade(const HttpRequest& request, std::shared_ptr<WebSocketPeer> peer,
                                                       HttpResponse& refusal) {
    util::Json entry = log_entry(request);
    entry["kind"] = "ws_open";
    auto where = split_service_path(request.path);
    const WebSocketRoute* route = where ? router_.find_websocket(where->service, where->rest) : nullptr;
    auto fault = context_.faults.take(request.method, request.path);
    std::unique_ptr<WebSocketHandler> handler;
    if (!route) {
        refusal = http_error(404, "no WebSocket endpoint: " + request.path);
    } else if (fault && fault->status != 0) {
        refusal = http_error(fault->status, fault->body);
    } else {
        Caller caller;
        caller.external = where->external;
        caller.user = request.param("userName");
        auto logged = std::make_shared<LoggedPeer>(peer, context_.log, request.target, fault);
        auto inner = (*route)(request, caller, logged);
        if (inner) handler = std::make_unique<LoggedHandler>(std::move(inner), peer, context_.log, request.target, fault);
        else refusal = http_error(400, "upgrade refused");
    }
    if (fault) entry["fault"] = true;
    entry["status"] = handler ? 101 : refusal.status;
    context_.log.write(entry);
    return handler;
}

}  // namespace ds::platform
