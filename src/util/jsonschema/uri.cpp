/*
 * Resolves a URI reference against a base and splits a URI at its fragment. resolve_uri parses
 * both texts into optional parts, takes each part from the reference or the base, and joins the
 * result again. A part that is absent and one that is present but empty stay distinct, so a bare
 * trailing '?' or '#' survives. There is no error result: any text parses into some set of parts.
 */
#include "util/jsonschema/uri.h"

#include <optional>

namespace ds::util::jsonschema {
namespace {

struct UriParts {
    std::optional<std::string> scheme, authority, query, fragment;
    std::string path;
};

// Cuts the fragment first, then the query, so that a '?' after '#' stays in the fragment and a ':'
// or '/' in either is not taken for a scheme or an authority.
UriParts parse(std::string_view s) {
    UriParts parts;
    size_t hash = s.find('#');
    if (hash != std::string_view::npos) {
        parts.fragment = std::string(s.substr(hash + 1));
        s = s.substr(0, hash);
    }
    size_t question = s.find('?');
    if (question != std::string_view::npos) {
        parts.query = std::string(s.substr(question + 1));
        s = s.substr(0, question);
    }
    size_t colon = s.find(':');
    // A colon after a slash belongs to the path: "a/b:c" has no scheme.
    if (colon != std::string_view::npos && colon > 0 && s.substr(0, colon).find('/') == std::string_view::npos) {
        parts.scheme = std::string(s.substr(0, colon));
        s = s.substr(colon + 1);
    }
    if (s.substr(0, 2) == "//") {
        size_t slash = s.find('/', 2);
        parts.authority =
            std::string(s.substr(2, slash == std::string_view::npos ? std::string_view::npos : slash - 2));
        s = slash == std::string_view::npos ? std::string_view() : s.substr(slash);
    }
    parts.path = std::string(s);
    return parts;
}

std::string remove_dot_segments(std::string input) {
    std::string out;
    while (!input.empty()) {
        if (input.rfind("../", 0) == 0) input.erase(0, 3);
        else if (input.rfind("./", 0) == 0) input.erase(0, 2);
        else if (input.rfind("/./", 0) == 0) input.replace(0, 3, "/");
        else if (input == "/.") input = "/";
        else if (input.rfind("/../", 0) == 0 || input == "/..") {
            // For "/a/b/../c", out is "/a/b" when input is down to "/../c"; input becomes "/c" and
            // out drops to "/a", which ends as "/a/c". With out already empty nothing is removed,
            // so a path cannot climb above its root.
            input = input.size() == 3 ? "/" : input.substr(3);
            size_t last = out.rfind('/');
            out.erase(last == std::string::npos ? 0 : last);
        } else if (input == "." || input == "..") input.clear();
        else {
            size_t next = input.find('/', input[0] == '/' ? 1 : 0);
            out += input.substr(0, next);
            input.erase(0, next == std::string::npos ? input.size() : next);
        }
    }
    return out;
}

// Replaces what follows the base's last slash: "/a/b" with "c" gives "/a/c". A base with an
// authority but no path needs the slash added, or the path would run into the host.
std::string merge(const UriParts& base, const std::string& path) {
    if (base.authority && base.path.empty()) return "/" + path;
    size_t last = base.path.rfind('/');
    return last == std::string::npos ? path : base.path.substr(0, last + 1) + path;
}

std::string compose(const UriParts& t) {
    std::string out;
    if (t.scheme) out += *t.scheme + ":";
    if (t.authority) out += "//" + *t.authority;
    out += t.path;
    if (t.query) out += "?" + *t.query;
    if (t.fragment) out += "#" + *t.fragment;
    return out;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string resolve_uri(std::string_view base_text, std::string_view reference) {
    UriParts r = parse(reference), base = parse(base_text), t;
    if (r.scheme) {
        t = r;
        t.path = remove_dot_segments(r.path);
    } else {
        t.scheme = base.scheme;
        if (r.authority) {
            t.authority = r.authority;
            t.path = remove_dot_segments(r.path);
            t.query = r.query;
        } else {
            t.authority = base.authority;
            if (r.path.empty()) {
                t.path = base.path;
                t.query = r.query ? r.query : base.query;
            } else {
                t.path = remove_dot_segments(r.path[0] == '/' ? r.path : merge(base, r.path));
                t.query = r.query;
            }
        }
        // The base's own fragment is not inherited, even by an empty reference.
        t.fragment = r.fragment;
    }
    return compose(t);
}

void split_fragment(std::string_view uri, std::string& document, std::string& fragment, bool& has_fragment) {
    size_t hash = uri.find('#');
    has_fragment = hash != std::string_view::npos;
    document = std::string(uri.substr(0, hash));
    fragment.clear();
    if (!has_fragment) return;
    std::string_view raw = uri.substr(hash + 1);
    for (size_t i = 0; i < raw.size(); ++i) {
        // "%2F" becomes 2 * 16 + 15 = 47, which is '/'. An incomplete or non-hexadecimal escape is
        // copied unchanged.
        if (raw[i] == '%' && i + 2 < raw.size() && hex_value(raw[i + 1]) >= 0 && hex_value(raw[i + 2]) >= 0) {
            fragment += static_cast<char>(hex_value(raw[i + 1]) * 16 + hex_value(raw[i + 2]));
            i += 2;
        } else {
            fragment += raw[i];
        }
    }
}

}  // namespace ds::util::jsonschema
