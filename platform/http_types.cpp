/*
 * Turns the raw request target into a decoded path and query map and answers lookups on the
 * finished request. parse_target splits first and decodes the pieces afterwards through
 * percent_decode. Header lookups rely on names having been stored in lower case.
 */
#include "http_types.h"

#include <algorithm>
#include <cctype>

namespace ds::platform {
namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Returns -1 for a character that is not a hex digit, which percent_decode takes as "not an
// escape".
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// An absent header and an empty one look alike here; has_header tells them apart.
std::string HttpRequest::header(const std::string& name) const {
    auto it = headers.find(lower(name));
    return it == headers.end() ? std::string() : it->second;
}

bool HttpRequest::has_header(const std::string& name) const { return headers.count(lower(name)) > 0; }

// Unlike header names, parameter names are matched with case.
std::string HttpRequest::param(const std::string& name) const {
    auto it = query.find(name);
    return it == query.end() ? std::string() : it->second;
}

bool HttpRequest::has_param(const std::string& name) const { return query.count(name) > 0; }

std::string percent_decode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Incomplete or invalid escapes stay as they are: "%41%4" gives "A%4".
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hex_value(text[i + 1]);
            int lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

void parse_target(HttpRequest& request) {
    const std::string& target = request.target;
    auto qpos = target.find('?');
    request.path = percent_decode(target.substr(0, qpos));
    request.query.clear();
    if (qpos == std::string::npos) return;
    std::string rest = target.substr(qpos + 1);
    std::size_t start = 0;
    while (start <= rest.size()) {
        // Splitting precedes decoding, so an escaped separator stays in its value: "a=x%26y&b"
        // gives a = "x&y" and b = "".
        auto amp = rest.find('&', start);
        std::string pair = rest.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        if (!pair.empty()) {
            auto eq = pair.find('=');
            std::string key = percent_decode(pair.substr(0, eq));
            std::string value = eq == std::string::npos ? std::string() : percent_decode(pair.substr(eq + 1));
            request.query.emplace(std::move(key), std::move(value));  // first occurrence wins
        }
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
}

bool is_loopback_address(const std::string& address) {
    std::string a = address;
    if (a.rfind("::ffff:", 0) == 0) a = a.substr(7);
    return a == "::1" || a.rfind("127.", 0) == 0;
}

}  // namespace ds::platform
