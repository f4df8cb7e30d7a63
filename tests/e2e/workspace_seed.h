#pragma once
// Datasets the workspace end-to-end tests clone, list and release, added to the fixture's seed.
#include <string>
#include <vector>

#include "support/platform_fixture.h"

namespace ds::test {

inline util::Json workspace_dataset(const std::string& name, const std::string& id, const std::string& access,
                                    const std::vector<std::string>& versions_oldest_first) {
    util::Json versions = util::Json::array();
    for (const auto& v : versions_oldest_first)
        versions.push_back(
            {{"version", v}, {"creator", "alice"}, {"createTime", "2024-05-01 10:00:00"}, {"comment", "release " + v}});
    return {{"dsId", id},
            {"dsName", name},
            {"dsType", "phy"},
            {"dataType", "normal"},
            {"domain", "speech"},
            {"accessibility", access},
            {"uploadMethod", "cli_upload"},
            {"annotation", {{"type", {"audio"}}}},
            {"creator", "张三"},
            {"createTime", "2024-05-01 09:00:00"},
            {"versions", versions}};
}

// norvane_phy_wsa: private, formal versions v1.1.0 and v1.2.0 and a working version on top.
// norvane_phy_wspub: public copy of another dataset, v1.0.0. norvane_phy_wsnew: only the working version.
// norvane_phy_ws12: twelve formal versions, v1.0.0, v1.1.0, then v1.2.1 ... v1.2.10.
inline util::Json workspace_seed() {
    util::Json seed = PlatformFixture::default_seed();
    util::Json a = workspace_dataset("norvane_phy_wsa", "9100001", "NON_PUBLIC", {"v1.1.0", "v1.2.0", "TEMP_VERSION"});
    a["files"] = {{"raws/sub/a.wav", {{"text", "AAAA"}}},
                  {"raws/b.wav", {{"text", "BB"}}},
                  {"extras/v1.2.0/e.txt", {{"text", "extra"}}},
                  {"sample_files/v1.2.0/sample.jsonl", {{"text", "{\"sample_id\": \"s1\"}\n"}}}};
    util::Json pub = workspace_dataset("norvane_phy_wspub", "9100002", "PUBLIC", {"v1.0.0"});
    pub["createType"] = "copy";  // made as a copy of another dataset: its sources are linked too
    pub["files"] = {{"raws/p.wav", {{"text", "P"}}},
                    {"source_raws/s.wav", {{"text", "S"}}},
                    {"source_extras/v1.0.0/x.txt", {{"text", "X"}}}};
    util::Json fresh = workspace_dataset("norvane_phy_wsnew", "9100003", "NON_PUBLIC", {"TEMP_VERSION"});
    fresh["files"] = {{"raws/n.wav", {{"text", "N"}}}};
    std::vector<std::string> twelve{"v1.0.0", "v1.1.0"};
    for (int i = 1; i <= 10; ++i) twelve.push_back("v1.2." + std::to_string(i));
    util::Json many = workspace_dataset("norvane_phy_ws12", "9100004", "NON_PUBLIC", twelve);
    for (const auto& ds : {a, pub, fresh, many}) seed["datasets"].push_back(ds);
    return seed;
}

}  // namespace ds::test

namespace ds::test {

// Standard output without the time-stamped log lines before it (the test-site notice).
inline std::string without_log_lines(const std::string& out) {
    size_t pos = 0;
    while (pos < out.size() && out[pos] == '[') pos = out.find('\n', pos) + 1;
    return out.substr(pos);
}

}  // namespace ds::test
