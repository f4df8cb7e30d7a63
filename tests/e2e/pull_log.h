#pragma once
// The file-pull connections of a platform's request log: what the client asked for on each and
// how many file bytes the platform sent back.
#include <string>
#include <vector>

#include "support/platform_fixture.h"

namespace ds::test {

struct PullConnection {
    std::vector<util::Json> requests;  // BATCH_DOWNLOAD task lists the client sent
    long long bytes_sent = 0;          // file bytes the platform sent
};

inline std::vector<PullConnection> pull_connections(const PlatformFixture& platform) {
    std::vector<PullConnection> out;
    for (const auto& e : platform.request_log()) {
        if (e.value("path", "").find("/version/file/pull") == std::string::npos) continue;
        std::string kind = e.value("kind", "");
        if (kind == "ws_open") out.emplace_back();
        if (kind != "ws" || out.empty()) continue;
        if (e.value("direction", "") == "in" && e.value("type", "") == "text") {
            std::string text = e["text"].get<std::string>();
            if (text.rfind("BATCH_DOWNLOAD:", 0) == 0)
                out.back().requests.push_back(util::Json::parse(text.substr(15)));
        } else if (e.value("direction", "") == "out" && e.value("type", "") == "binary") {
            out.back().bytes_sent += e["size"].get<long long>();
        }
    }
    return out;
}

}  // namespace ds::test
