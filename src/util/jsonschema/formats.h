#pragma once
// The string formats this validator asserts; any other format name is accepted unchecked.
#include <string_view>

namespace ds::util::jsonschema {

enum class Format {
    None,
    DateTime,
    Email,
    Hostname,
    Ipv4,
    Ipv6,
    Uri,
    UriReference,
    UriTemplate,
    JsonPointer,
};

Format parse_format(std::string_view name);
bool check_format(Format format, std::string_view text);

bool is_date_time(std::string_view text);
bool is_email(std::string_view text);
bool is_hostname(std::string_view text);
bool is_ipv4(std::string_view text);
bool is_ipv6(std::string_view text);
bool is_uri(std::string_view text, bool require_scheme);
bool is_uri_template(std::string_view text);
bool is_json_pointer(std::string_view text);

}  // namespace ds::util::jsonschema
