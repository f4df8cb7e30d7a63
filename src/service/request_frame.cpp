/*
 * Builds the headers, sends a request with retries and unpacks the reply's code, msg and data.
 * call_get() and call_post() chain the steps: request_with_retry() yields a status 200 response,
 * parse_reply() turns its body into JSON, and envelope_data() returns data or throws. Transport,
 * parse and envelope failures reach their caller as DsError. The edition decides the credential,
 * and the internal one is kept in the shared site configuration.
 */
#include "service/request_frame.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "core/ds_error.h"
#include "core/site_config.h"
#include "service/environment.h"
#include "service/identity.h"
#include "service/url_quote.h"
#include "util/json_parse.h"
#include "util/utf8.h"

namespace ds::service {
namespace {

const std::string& service_authorization() {
    auto& cfg = site_config();
    // Read from the environment only while the configured value is empty; once found it is kept
    // for later calls.
    if (cfg.SERVICE_AUTHORIZATION.empty()) cfg.SERVICE_AUTHORIZATION = getenv("DS_SERVICE_AUTHORIZATION").value_or("");
    return cfg.SERVICE_AUTHORIZATION;
}

}  // namespace

transport::HttpHeaders get_header(bool set_username) {
    const std::string org = site_config().ORG;
    transport::HttpHeaders headers{{"Content-Type", "application/json"}, {"role", org}, {"companyidentify", org}};
    if (set_username) {
        if (auto user = get_username_or_absent()) headers.emplace_back("userName", *user);
    }
    headers.push_back(credential_header());
    return headers;
}

std::pair<std::string, std::string> credential_header() {
    if (is_external()) return {"apikey", get_api_key()};
    return {"Authorization", service_authorization()};
}

transport::HttpResponse request_with_retry(const std::string& method, const std::string& url,
                                           const RequestOptions& options) {
    transport::HttpRequest request;
    request.method = method;
    // Encoded once, before the loop. Callers pass the address unencoded, since an escape such as
    // "%20" would become "%2520".
    request.url = encode_request_url(url);
    request.headers = options.headers;
    request.body = options.body;
    request.form_file = options.form_file;
    request.timeout_seconds = options.timeout_seconds;

    std::string failure;
    for (int attempt = 0; attempt < MAX_RETRY; ++attempt) {
        try {
            transport::HttpResponse response = transport::http_send(request);
            // Any other status, 201 or 404 included, counts as a failed attempt and the request is
            // sent again, whatever its method.
            if (response.status == 200) return response;
            failure = "HTTP " + std::to_string(response.status) + ": " + util::utf8_prefix(response.body, 200);
        } catch (const transport::TransportError& e) {
            failure = e.what();
        }
        if (attempt + 1 < MAX_RETRY) {
            // Waits of 0.5, 1, 2 and 4 seconds follow the first four attempts, 7.5 in all; none
            // follows the fifth.
            auto wait = std::chrono::duration<double>(RETRY_DELAY * std::pow(2.0, attempt));
            std::this_thread::sleep_for(wait);
        }
    }
    throw DsError(failure);
}

util::Json parse_reply(const std::string& body) {
    try {
        return util::parse_json(body);
    } catch (const util::Json::exception& e) {
        throw DsError(e.what());
    }
}

bool reply_ok(const util::Json& reply) {
    if (!reply.is_object()) return false;
    auto it = reply.find("code");
    if (it == reply.end()) return false;
    if (it->is_number_integer() || it->is_number_unsigned()) return it->get<long long>() == 0;
    if (it->is_number_float()) return it->get<double>() == 0.0;
    if (it->is_string()) {
        const std::string text = it->get<std::string>();
        size_t used = 0;
        try {
            // The whole text must be the number: "0" and "00" pass, while "0x" parses as 0 but
            // uses only one of its two characters. Text without a leading number makes stoll throw
            // and counts as not ok.
            return std::stoll(text, &used) == 0 && used == text.size();
        } catch (const std::exception&) {
            return false;
        }
    }
    return false;
}

std::string reply_message(const util::Json& reply) {
    if (!reply.is_object()) return util::dump_json(reply);
    auto it = reply.find("msg");
    // A reply with code but no msg reads "None"; one with neither reads "'code'".
    if (it == reply.end()) return reply.contains("code") ? "None" : "'code'";
    if (it->is_string()) return it->get<std::string>();
    if (it->is_null()) return "None";
    return util::dump_json(*it);
}

util::Json envelope_data(const util::Json& reply) {
    if (!reply_ok(reply)) throw DsError(reply_message(reply));
    auto it = reply.find("data");
    // A successful reply may lack data; the caller then gets null.
    return it == reply.end() ? util::Json() : *it;
}

std::string request_body(const util::Json& body) { return util::dump_json(body); }

util::Json call_get(const std::string& url, const transport::HttpHeaders& headers) {
    RequestOptions options;
    options.headers = headers;
    return envelope_data(parse_reply(request_with_retry("GET", url, options).body));
}

util::Json call_post(const std::string& url, const std::optional<util::Json>& body,
                     const transport::HttpHeaders& headers) {
    RequestOptions options;
    options.headers = headers;
    // An absent body sends none, whereas a body holding JSON null is sent as "null".
    if (body) options.body = request_body(*body);
    return envelope_data(parse_reply(request_with_retry("POST", url, options).body));
}

}  // namespace ds::service
