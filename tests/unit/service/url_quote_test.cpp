/*
 * Compares three ways to escape a URL by what they leave alone: encode_request_url takes a whole
 * address, percent_encode one part of it, and requote_url an address that may already hold
 * escapes.
 */
#include "service/url_quote.h"

#include <gtest/gtest.h>

namespace ds::service {
namespace {

TEST(UrlQuote, RequestAddressIsEncodedOnce) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://h:1/a/b?x=1&y=z;p@q+r$s,t", "http://h:1/a/b?x=1&y=z;p@q+r$s,t"},  // reserved stay
        {"http://h/q?name=你好", "http://h/q?name=%E4%BD%A0%E5%A5%BD"},
        {"http://h/q?c=50%25", "http://h/q?c=50%2525"},  // an existing escape is escaped again
        {"http://h/q?c=a b#c\"[]{}|^`<>\\", "http://h/q?c=a%20b%23c%22%5B%5D%7B%7D%7C%5E%60%3C%3E%5C"},
        {"http://h/./a/../b?_.-~", "http://h/./a/../b?_.-~"},
        {"http://h/q?x=é", "http://h/q?x=%C3%A9"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(encode_request_url(in), out) << in;
}

TEST(UrlQuote, PartEncodingKeepsOnlySlashByDefault) {
    // Unlike in a whole address, & and = are escaped here, so a value cannot split the query.
    EXPECT_EQ(percent_encode("v1.0/测 a&b=c"), "v1.0/%E6%B5%8B%20a%26b%3Dc");
    // Escaped once by the caller and once more by the frame.
    EXPECT_EQ(encode_request_url("http://h/r?desc=" + percent_encode("发布 1")),
              "http://h/r?desc=%25E5%258F%2591%25E5%25B8%2583%25201");
}

TEST(UrlQuote, RequoteLeavesEscapesAndReservedButEncodesNonAscii) {
    // %41 and # stay as they are, where encode_request_url would give %2541 and %23.
    EXPECT_EQ(requote_url("http://h/c?comment=备注 1&x=%41#f"), "http://h/c?comment=%E5%A4%87%E6%B3%A8%201&x=%41#f");
}

}  // namespace
}  // namespace ds::service
