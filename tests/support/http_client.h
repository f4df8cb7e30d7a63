#pragma once
// A tiny blocking HTTP client for tests that talk to ds-platform directly.
#include <map>
#include <string>

namespace ds::test {

struct HttpReply {
    long status = 0;  // 0 when the request failed at transport level
    std::string body;
    std::string error;  // transport failure text
};

HttpReply http_call(const std::string& method, const std::string& url,
                    const std::map<std::string, std::string>& headers = {}, const std::string& body = "",
                    long timeout_ms = 10000);

}  // namespace ds::test
