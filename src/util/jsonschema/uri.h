#pragma once
// URI reference resolution for $id and $ref.
#include <string>
#include <string_view>

namespace ds::util::jsonschema {

// The reference resolved against the base (RFC 3986 section 5.2, dot segments removed).
std::string resolve_uri(std::string_view base, std::string_view reference);

// Splits "uri#fragment" into the part before '#' and the fragment (percent-decoded).
void split_fragment(std::string_view uri, std::string& document, std::string& fragment, bool& has_fragment);

}  // namespace ds::util::jsonschema
