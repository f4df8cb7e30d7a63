/*
 * Picks the address to talk to from a list of candidates. They are probed in list order with a
 * health request, and the first one that answers 200 is returned in its original form, not in the
 * HTTP form used for the probe.
 */
#include "core/console.h"
#include "core/ds_error.h"
#include "service/environment.h"
#include "transport/http_client.h"
#include "util/json_writer.h"

namespace ds::service {
namespace {

// The probe is a plain HTTP request, so a WebSocket scheme is swapped for its HTTP counterpart:
// "wss:" becomes "https:".
std::string probe_address(const std::string& url) {
    if (url.rfind("ws:", 0) == 0) return "http:" + url.substr(3);
    if (url.rfind("wss:", 0) == 0) return "https:" + url.substr(4);
    return url;
}

}  // namespace

std::string get_active_url(const std::string& url) {
    debug_log("返回通信url：" + url);
    return url;
}

std::string get_active_url(const std::vector<std::string>& urls) {
    // A single address is returned without a probe, so its failure shows only when it is used.
    if (urls.size() == 1) return get_active_url(urls.front());
    for (const auto& url : urls) {
        transport::HttpRequest probe;
        probe.url = probe_address(url) + "/common/healthz";
        probe.timeout_seconds = 2;
        probe.total_timeout = true;
        try {
            // Any other status moves on to the next address, as a transport error does. An empty
            // list goes straight to the error below.
            if (transport::http_send(probe).status == 200) {
                debug_log("返回通信url：" + url);
                return url;
            }
        } catch (const transport::TransportError&) {
            debug_log("url无法通信：" + url);
        }
    }
    throw DsError("url无法通信：" + util::dump_json(util::Json(urls)));
}

}  // namespace ds::service
