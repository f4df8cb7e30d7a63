// The platform's multipart/form-data reader over an arbitrary Content-Type (first line)
// and body (the rest): every part it returns lies inside the body.
#include "multipart.h"
#include "fuzz/support/fuzz_input.h"

namespace ds::fuzz {

int fuzz_multipart(const uint8_t* data, size_t size) {
    const auto [content_type, body] = split_once(as_text(data, size), '\n');
    const std::string body_text(body);
    for (const auto& part : platform::parse_multipart(std::string(content_type), body_text)) {
        expect(part.content.size() <= body_text.size(), "a part larger than the body");
        expect(body_text.find(part.content) != std::string::npos, "a part that is not in the body");
    }
    return 0;
}

}  // namespace ds::fuzz
