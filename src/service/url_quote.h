#pragma once
// Percent-encoding of addresses and address parts (UTF-8 bytes, upper-case hex).
#include <string>
#include <string_view>

namespace ds::service {

// Replaces every byte other than ASCII letters, digits, "_.-~" and the characters of
// `safe` by its escape. "%" is encoded unless `safe` holds it.
std::string percent_encode(std::string_view text, std::string_view safe = "/");

// The frame's one-time encoding of a whole address: the reserved characters
// ";/?:@&=+$," stay, everything else outside the unreserved set is escaped, an
// escape already present included.
std::string encode_request_url(std::string_view url);

// The lenient form an upload address gets: non-ASCII bytes and characters that may
// not stand in an address are escaped, existing escapes and reserved characters stay.
std::string requote_url(std::string_view url);

}  // namespace ds::service
