/*
 * Escapes addresses byte by byte. Both address functions share percent_encode() and differ in the
 * safe set: with "%" left out of it "%20" becomes "%2520", with it the escape stays.
 */
#include "service/url_quote.h"

namespace ds::service {
namespace {

bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '-' || c == '~';
}

void append_escape(std::string& out, unsigned char c) {
    static const char digits[] = "0123456789ABCDEF";
    out += '%';
    out += digits[c >> 4];
    out += digits[c & 0x0F];
}

}  // namespace

std::string percent_encode(std::string_view text, std::string_view safe) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // The unsigned value keeps the digit index in append_escape() within 0 to 15 for bytes
        // from 0x80 up, so 0xC3 becomes "%C3".
        auto c = static_cast<unsigned char>(ch);
        if (is_unreserved(c) || (c < 0x80 && safe.find(ch) != std::string_view::npos)) out += ch;
        else append_escape(out, c);
    }
    return out;
}

std::string encode_request_url(std::string_view url) { return percent_encode(url, ";/?:@&=+$,"); }

std::string requote_url(std::string_view url) { return percent_encode(url, "!#$%&'()*+,/:;=?@[]"); }

}  // namespace ds::service
