/*
 * Decides whether a string is well formed for one of a fixed set of formats by scanning its bytes
 * through string_views, with no regular expressions and no copies. A format name is first turned
 * into an enum value, and check_format then sends the text to the matching validator. The larger
 * validators cut the text at its delimiters and hand the pieces to small grammar helpers, so the
 * email and URI checks end up in the same IP address checks as the plain formats. Nothing is kept
 * between calls.
 */
#include "util/jsonschema/formats.h"

#include <cstdint>

namespace ds::util::jsonschema {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_unreserved(char c) { return is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool is_sub_delim(char c) {
    switch (c) {
        case '!':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case ';':
        case '=': return true;
        default: return false;
    }
}

// Reads `count` ASCII digits at pos as a number; false when any is not a digit.
bool read_digits(std::string_view s, size_t pos, size_t count, int& out) {
    // The length test comes first, so a caller may pass a pos beyond the end of a short string.
    // The callers ask for 2 or 4 digits, which keeps the number below 10000. After false, out may
    // be unset or partial.
    if (pos + count > s.size()) return false;
    out = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!is_digit(s[pos + i])) return false;
        out = out * 10 + (s[pos + i] - '0');
    }
    return true;
}

// The month indexes the table, so the caller must have checked that it is 1 to 12. February 1900
// has 28 days (divisible by 100, not by 400), February 2000 has 29.
int days_in_month(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// Looks only at the two characters after i; the caller has already seen the percent sign there. In
// "%2F" the caller then adds 2 to its index and the loop step adds the third.
bool valid_pct(std::string_view s, size_t i) { return i + 2 < s.size() && is_hex(s[i + 1]) && is_hex(s[i + 2]); }

// Every character of s is unreserved, a sub-delimiter, ':' or '@' (when allowed) or one of
// `extra`; a percent sign must start a triplet.
bool valid_chars(std::string_view s, std::string_view extra, bool allow_colon_at = true) {
    // Bytes outside ASCII belong to none of the sets and fail. An empty s passes, which is what
    // lets a URI have an empty path, query, fragment or host.
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '%') {
            if (!valid_pct(s, i)) return false;
            i += 2;
        } else if (!(is_unreserved(c) || is_sub_delim(c) || (allow_colon_at && (c == ':' || c == '@')) ||
                     extra.find(c) != std::string_view::npos)) {
            return false;
        }
    }
    return true;
}

// One decimal part, 0 to 255. A leading zero is refused, so "0" passes and "01" does not. The
// three-digit limit keeps value at 999 or less before the final comparison.
bool is_ipv4_part(std::string_view part) {
    if (part.empty() || part.size() > 3) return false;
    if (part.size() > 1 && part[0] == '0') return false;
    int value = 0;
    for (char c : part) {
        if (!is_digit(c)) return false;
        value = value * 10 + (c - '0');
    }
    return value <= 255;
}

// Hex groups separated by ':'; the last may be an IPv4 address when allowed. Counts groups
// (an IPv4 tail counts two). An empty text has no groups.
bool parse_groups(std::string_view s, bool allow_ipv4_tail, int& count) {
    count = 0;
    if (s.empty()) return true;
    size_t start = 0;
    while (true) {
        size_t colon = s.find(':', start);
        std::string_view group =
            s.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
        if (colon == std::string_view::npos && allow_ipv4_tail && group.find('.') != std::string_view::npos) {
            if (!is_ipv4(group)) return false;
            count += 2;
            return true;
        }
        // The empty test also refuses a leading, trailing or doubled colon, since each of them
        // leaves an empty group.
        if (group.empty() || group.size() > 4) return false;
        for (char c : group)
            if (!is_hex(c)) return false;
        ++count;
        if (colon == std::string_view::npos) return true;
        start = colon + 1;
    }
}

// The bracketed form for later address versions: 'v', one or more hex digits, a dot, then at least
// one more character. "v1.a" is the shortest text that passes, hence the minimum of 4.
bool is_ip_future(std::string_view s) {
    if (s.size() < 4 || (s[0] != 'v' && s[0] != 'V')) return false;
    size_t i = 1;
    while (i < s.size() && is_hex(s[i])) ++i;
    if (i == 1 || i >= s.size() || s[i] != '.' || i + 1 == s.size()) return false;
    for (++i; i < s.size(); ++i)
        if (!(is_unreserved(s[i]) || is_sub_delim(s[i]) || s[i] == ':')) return false;
    return true;
}

// Splits [userinfo@]host[:port]. The cut is at the first '@', and a second one fails as a host
// character. In "[::1]:8080" the brackets are matched before any colon is sought, because the
// address itself holds colons. An empty host or an empty port is accepted.
bool is_authority(std::string_view authority) {
    size_t at = authority.find('@');
    if (at != std::string_view::npos) {
        if (!valid_chars(authority.substr(0, at), ":", false)) return false;
        authority.remove_prefix(at + 1);
    }
    std::string_view port;
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string_view::npos) return false;
        std::string_view literal = authority.substr(1, close - 1);
        if (!is_ipv6(literal) && !is_ip_future(literal)) return false;
        std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') return false;
            port = rest.substr(1);
        }
    } else {
        size_t colon = authority.find(':');
        // With no colon, substr takes npos as its length and the host is all of authority. With
        // several, the later ones land in port and fail the digit test.
        std::string_view host = authority.substr(0, colon);
        if (colon != std::string_view::npos) port = authority.substr(colon + 1);
        if (!valid_chars(host, "", false)) return false;
    }
    for (char c : port)
        if (!is_digit(c)) return false;
    return true;
}

bool is_varname(std::string_view name) {
    if (name.empty() || name.front() == '.' || name.back() == '.') return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == '%') {
            if (!valid_pct(name, i)) return false;
            i += 2;
        } else if (c == '.') {
            // Reading i + 1 stays in range because a name ending in a dot was refused at the top.
            if (name[i + 1] == '.') return false;
        } else if (!(is_alpha(c) || is_digit(c) || c == '_')) {
            return false;
        }
    }
    return true;
}

// A variable name with an optional modifier: a trailing '*', or ':' and a length from 1 to 9999
// without leading zeros. The two cannot be combined: "v:3*" loses its star and then fails as a
// name because of the colon.
bool is_varspec(std::string_view term) {
    if (!term.empty() && term.back() == '*') return is_varname(term.substr(0, term.size() - 1));
    size_t colon = term.find(':');
    if (colon == std::string_view::npos) return is_varname(term);
    std::string_view length = term.substr(colon + 1);
    if (length.empty() || length.size() > 4 || length[0] == '0') return false;
    for (char c : length)
        if (!is_digit(c)) return false;
    return is_varname(term.substr(0, colon));
}

// An optional one-character operator, then a comma-separated list of variables. "{}" and "{+}"
// both fail because nothing is left to name, and "a,,b" fails on its empty middle term.
bool is_expression(std::string_view expr) {
    if (!expr.empty() && std::string_view("+#./;?&").find(expr[0]) != std::string_view::npos) expr.remove_prefix(1);
    if (expr.empty()) return false;
    size_t start = 0;
    while (true) {
        size_t comma = expr.find(',', start);
        if (!is_varspec(expr.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)))
            return false;
        if (comma == std::string_view::npos) return true;
        start = comma + 1;
    }
}

bool is_atext(char c) {
    return is_alpha(c) || is_digit(c) || std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}

// Runs of atext joined by single dots. As the last character is known not to be a dot, looking at
// s[i + 1] after a dot stays in range.
bool is_dot_atom(std::string_view s) {
    if (s.empty() || s.front() == '.' || s.back() == '.') return false;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '.') {
            if (s[i + 1] == '.') return false;
        } else if (!is_atext(s[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The match is exact and case-sensitive. Any other name becomes None, which check_format accepts
// for every text.
Format parse_format(std::string_view name) {
    if (name == "date-time") return Format::DateTime;
    if (name == "email") return Format::Email;
    if (name == "hostname") return Format::Hostname;
    if (name == "ipv4") return Format::Ipv4;
    if (name == "ipv6") return Format::Ipv6;
    if (name == "uri") return Format::Uri;
    if (name == "uri-reference") return Format::UriReference;
    if (name == "uri-template") return Format::UriTemplate;
    if (name == "json-pointer") return Format::JsonPointer;
    return Format::None;
}

bool check_format(Format format, std::string_view text) {
    switch (format) {
        case Format::None: return true;
        case Format::DateTime: return is_date_time(text);
        case Format::Email: return is_email(text);
        case Format::Hostname: return is_hostname(text);
        case Format::Ipv4: return is_ipv4(text);
        case Format::Ipv6: return is_ipv6(text);
        case Format::Uri: return is_uri(text, true);
        case Format::UriReference: return is_uri(text, false);
        case Format::UriTemplate: return is_uri_template(text);
        case Format::JsonPointer: return is_json_pointer(text);
    }
    // Reached only if format holds a value that is none of the enumerators; it is then accepted,
    // as None is.
    return true;
}

bool is_date_time(std::string_view s) {
    // YYYY-MM-DDTHH:MM:SS[.frac](Z|+HH:MM|-HH:MM)
    int year, month, day, hour, minute, second;
    // The shortest form, "YYYY-MM-DDTHH:MM:SSZ", has 20 characters. This test keeps the fixed
    // indexes below, up to s[19], in range.
    if (s.size() < 20) return false;
    if (!read_digits(s, 0, 4, year) || s[4] != '-' || !read_digits(s, 5, 2, month) || s[7] != '-' ||
        !read_digits(s, 8, 2, day))
        return false;
    if (s[10] != 'T' && s[10] != 't') return false;
    if (!read_digits(s, 11, 2, hour) || s[13] != ':' || !read_digits(s, 14, 2, minute) || s[16] != ':' ||
        !read_digits(s, 17, 2, second))
        return false;
    // The month range must be tested before days_in_month, which uses the month as an index; the
    // short-circuit order guarantees it.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return false;
    if (hour > 23 || minute > 59 || second > 60) return false;
    size_t pos = 19;
    if (s[pos] == '.') {
        size_t start = ++pos;
        while (pos < s.size() && is_digit(s[pos])) ++pos;
        if (pos == start) return false;
    }
    if (pos >= s.size()) return false;
    int offset_minutes = 0;
    if (s[pos] == 'Z' || s[pos] == 'z') {
        ++pos;
    } else if (s[pos] == '+' || s[pos] == '-') {
        int oh, om;
        // read_digits vouches only for the two hour digits, so the colon's position needs its own
        // bounds check. The offset takes 6 characters, as in "+01:30".
        if (!read_digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' ||
            !read_digits(s, pos + 4, 2, om))
            return false;
        if (oh > 23 || om > 59) return false;
        offset_minutes = (s[pos] == '+' ? 1 : -1) * (oh * 60 + om);
        pos += 6;
    } else {
        return false;
    }
    if (pos != s.size()) return false;
    // Local time minus the offset is UTC: 15:59:60-08:00 gives 959 + 480 = 1439, which is 23:59.
    // The second modulo handles negative results: 00:29:60+00:30 gives -1, which wraps to 1439.
    if (second == 60) {
        // A leap second exists only at 23:59 UTC.
        int utc = ((hour * 60 + minute - offset_minutes) % 1440 + 1440) % 1440;
        if (utc != 23 * 60 + 59) return false;
    }
    return true;
}

// Splits at the last '@'. The local part must be a dot-atom, so a quoted local part or an extra
// '@' is refused. The domain is a host name or a bracketed address, with IPv6 marked by the
// "IPv6:" prefix.
bool is_email(std::string_view s) {
    size_t at = s.rfind('@');
    if (at == std::string_view::npos) return false;
    std::string_view local = s.substr(0, at), domain = s.substr(at + 1);
    if (!is_dot_atom(local)) return false;
    if (domain.size() > 2 && domain.front() == '[' && domain.back() == ']') {
        std::string_view literal = domain.substr(1, domain.size() - 2);
        if (literal.substr(0, 5) == "IPv6:") return is_ipv6(literal.substr(5));
        return is_ipv4(literal);
    }
    return is_hostname(domain);
}

// At most 253 characters in labels of 1 to 63, none starting or ending with a hyphen. A trailing
// dot fails because it leaves an empty last label.
bool is_hostname(std::string_view s) {
    if (s.empty() || s.size() > 253) return false;
    size_t start = 0;
    while (true) {
        size_t dot = s.find('.', start);
        std::string_view label = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        for (char c : label)
            if (!(is_alpha(c) || is_digit(c) || c == '-')) return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

bool is_ipv4(std::string_view s) {
    int parts = 0;
    size_t start = 0;
    while (true) {
        size_t dot = s.find('.', start);
        if (!is_ipv4_part(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start)))
            return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts == 4;
}

bool is_ipv6(std::string_view s) {
    size_t gap = s.find("::");
    int count = 0;
    if (gap == std::string_view::npos) return parse_groups(s, true, count) && count == 8;
    std::string_view left = s.substr(0, gap), right = s.substr(gap + 2);
    // A second "::" would leave the length of each gap open. In "1:::2" the right side is ":2",
    // which parse_groups refuses for its empty first group.
    if (right.find("::") != std::string_view::npos) return false;
    int left_count = 0, right_count = 0;
    if (!parse_groups(left, false, left_count) || !parse_groups(right, true, right_count)) return false;
    return left_count + right_count <= 7;
}

bool is_uri(std::string_view s, bool require_scheme) {
    // The fragment is cut off before the query because a fragment may itself contain '?'. Once
    // both are gone, the first '/' after "//" is enough to end the authority.
    size_t hash = s.find('#');
    if (hash != std::string_view::npos) {
        if (!valid_chars(s.substr(hash + 1), "/?")) return false;
        s = s.substr(0, hash);
    }
    size_t question = s.find('?');
    if (question != std::string_view::npos) {
        if (!valid_chars(s.substr(question + 1), "/?")) return false;
        s = s.substr(0, question);
    }
    bool has_scheme = false;
    size_t colon = s.find(':');
    if (colon != std::string_view::npos && colon > 0 && is_alpha(s[0])) {
        has_scheme = true;
        for (size_t i = 1; i < colon; ++i)
            if (!(is_alpha(s[i]) || is_digit(s[i]) || s[i] == '+' || s[i] == '-' || s[i] == '.')) has_scheme = false;
        if (s.substr(0, colon).find('/') != std::string_view::npos) has_scheme = false;
    }
    if (require_scheme && !has_scheme) return false;
    if (has_scheme) s.remove_prefix(colon + 1);
    if (s.substr(0, 2) == "//") {
        size_t slash = s.find('/', 2);
        if (!is_authority(s.substr(2, slash == std::string_view::npos ? std::string_view::npos : slash - 2)))
            return false;
        s = slash == std::string_view::npos ? std::string_view() : s.substr(slash);
    } else if (!has_scheme) {
        // A relative path's first segment may not hold a colon (it would read as a scheme).
        size_t first_slash = s.find('/');
        // "a/b:c" passes since its first segment is "a", while "1a:b" fails: it has no valid
        // scheme, and its first segment holds a colon.
        if (s.substr(0, first_slash).find(':') != std::string_view::npos) return false;
    }
    return valid_chars(s, "/");
}

bool is_uri_template(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and fall under the c <=
        // 0x20 test; they are accepted as literals.
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '{') {
            size_t close = s.find('}', i + 1);
            if (close == std::string_view::npos) return false;
            std::string_view expr = s.substr(i + 1, close - i - 1);
            if (expr.find('{') != std::string_view::npos || !is_expression(expr)) return false;
            i = close;
        } else if (c == '%') {
            if (!valid_pct(s, i)) return false;
            i += 2;
        } else if (c <= 0x20 || c == 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' ||
                   c == '|' || c == '}') {
            return false;
        }
    }
    return true;
}

bool is_json_pointer(std::string_view s) {
    // The empty pointer is valid and names the whole document. Otherwise '~' may appear only as
    // "~0" or "~1", so "/a~1b" passes and a '~' at the end fails.
    if (s.empty()) return true;
    if (s[0] != '/') return false;
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == '~' && (i + 1 >= s.size() || (s[i + 1] != '0' && s[i + 1] != '1'))) return false;
    return true;
}

}  // namespace ds::util::jsonschema
