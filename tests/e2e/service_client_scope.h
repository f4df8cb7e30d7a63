#pragma once
// Makes the test process a client of a PlatformFixture, for tests that call the
// service layer directly: the fixture's client environment in the process
// environment, a fresh settings record, and endpoint selection run once.
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/site_config.h"
#include "service/environment.h"
#include "support/platform_fixture.h"

namespace ds::test {

class ServiceClientScope {
public:
    explicit ServiceClientScope(PlatformFixture& platform) : config_(SiteConfig{}) {
        for (const auto& [name, value] : platform.env()) set(name, value.c_str());
        for (const char* name : {"DS_IDC", "DS_ENV", "DS_IS_DEBUG", "DS_ALLOW_CUSTOM_USER", "DS_CUSTOM_USER"})
            if (!platform.env().count(name)) set(name, nullptr);
        service::set_env_by_idc();
    }
    ~ServiceClientScope() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else ::unsetenv(it->first.c_str());
        }
    }
    ServiceClientScope(const ServiceClientScope&) = delete;
    ServiceClientScope& operator=(const ServiceClientScope&) = delete;

private:
    void set(const std::string& name, const char* value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) ::setenv(name.c_str(), value, 1);
        else ::unsetenv(name.c_str());
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    ScopedSiteConfig config_;
};

}  // namespace ds::test
