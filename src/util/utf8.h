#pragma once
// Small UTF-8 helpers: code-point decoding and counting.
#include <cstddef>
#include <string>
#include <string_view>

namespace ds::util {

inline constexpr char32_t kInvalidCodePoint = 0xFFFFFFFF;

// Decodes the code point at text[pos] and advances pos past it; on a malformed
// sequence returns kInvalidCodePoint and advances by one byte.
char32_t decode_utf8(std::string_view text, size_t& pos);

void append_utf8(std::string& out, char32_t cp);

// Number of code points (malformed bytes count one each).
size_t utf8_length(std::string_view text);

// The first `count` code points of text.
std::string utf8_prefix(std::string_view text, size_t count);

// The longest start of text of at most `max_bytes` bytes that does not split a code point.
std::string_view utf8_prefix_bytes(std::string_view text, size_t max_bytes);

}  // namespace ds::util
