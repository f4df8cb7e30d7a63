/*
 * Feeds hand-written multipart bodies to the parser and checks the names, file names and exact
 * content it returns.
 */
#include "multipart.h"

#include <gtest/gtest.h>

namespace ds::platform {
namespace {

TEST(Multipart, ReadsFileAndFieldParts) {
    std::string body =
        "--XyZ\r\nContent-Disposition: form-data; name=\"files\"; filename=\"ann.jsonl\"\r\n"
        "Content-Type: application/octet-stream\r\n\r\nline1\r\nline2\n\r\n"
        "--XyZ\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhi\r\n--XyZ--\r\n";
    auto parts = parse_multipart("multipart/form-data; boundary=XyZ", body);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].name, "files");
    EXPECT_EQ(parts[0].filename, "ann.jsonl");
    // The CRLF before a boundary belongs to the delimiter, while line breaks inside the content
    // are kept.
    EXPECT_EQ(parts[0].content, "line1\r\nline2\n");
    EXPECT_EQ(parts[1].name, "note");
    EXPECT_EQ(parts[1].filename, "");
    EXPECT_TRUE(parse_multipart("application/json", body).empty());
    // Unusable input yields an empty list, not an exception.
    EXPECT_TRUE(parse_multipart("multipart/form-data; boundary=XyZ", "--XyZ\r\nbroken").empty());
}

}  // namespace
}  // namespace ds::platform
