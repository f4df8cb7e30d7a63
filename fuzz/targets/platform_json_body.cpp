// The platform's HTTP side over an arbitrary request: the first line is "METHOD TARGET", the
// rest the body. The body is read or left unread on the header alone, as the server does, and
// the answer is a status with a JSON body; nothing lands outside the data directory.
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/platform_world.h"
#include "json_input.h"

namespace ds::fuzz {

int fuzz_platform_json_body(const uint8_t* data, size_t size) {
    const auto [head, body] = split_once(as_text(data, size), '\n');
    const auto [method, target] = split_once(head, ' ');
    PlatformWorld world;
    auto request = world.request(std::string(method), std::string(target));
    request.body_size = body.size();
    const std::uint64_t limit = world.app().body_limit(request);
    if (limit == 0) request.body_state = platform::HttpRequest::BodyState::NotRead;
    else if (body.size() > limit) request.body_state = platform::HttpRequest::BodyState::TooLarge;
    else request.body = std::string(body);

    const auto response = world.app().handle(request);
    expect(response.status >= 100 && response.status <= 599, "status " + std::to_string(response.status));
    if (response.content_type == "application/json")
        expect(!platform::parse_json_input(response.body).is_discarded(), "an answer that is not JSON");
    world.expect_contained();
    world.expect_released();
    return 0;
}

}  // namespace ds::fuzz
