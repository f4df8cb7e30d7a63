/*
 * Works out the user name of the run from the edition, the settings and the login, asking the
 * account service where the login is not enough. The name is cached in the site settings, except
 * for the two overrides.
 */
#include "service/identity.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "core/site_config.h"
#include "service/api.h"
#include "service/environment.h"

namespace ds::service {
namespace {

std::optional<std::string> user_name_of(const util::Json& info) {
    if (info.is_object()) {
        auto it = info.find("userName");
        if (it != info.end() && it->is_string()) return it->get<std::string>();
    }
    return std::nullopt;
}

}  // namespace

std::string login_name() {
    // The first variable that is not empty wins; the password database and then the numeric user
    // id are the fallbacks.
    for (const char* variable : {"LOGNAME", "USER", "LNAME", "USERNAME"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_name != nullptr)
        return entry->pw_name;
    return std::to_string(::getuid());
}

std::optional<std::string> get_username_or_absent() {
    auto& cfg = site_config();
    if (is_external()) {
        // A reply without a textual userName leaves the cache unset, so the next call asks again.
        if (!cfg.USER_NAME) cfg.USER_NAME = user_name_of(api::get_user_info());
        return cfg.USER_NAME;
    }
    // Both overrides come before the cache, so an earlier cached name cannot hide them.
    if (getenv("DS_ENV") == "test-prod") return "rd.qatest";
    if (getenv("DS_ALLOW_CUSTOM_USER", "") == "allow") return getenv("DS_CUSTOM_USER");
    if (cfg.USER_NAME) return cfg.USER_NAME;

    std::optional<std::string> name = login_name();
    // IDC must be settled before it is compared with "st" below.
    if (!cfg.IDC || cfg.IDC->empty()) set_env_by_idc();
    // In centre "st" the login name is a local second name of the platform user.
    if (site_config().IDC == "st") name = user_name_of(api::get_user_info_by_second_name(*name));
    site_config().USER_NAME = name;
    return name;
}

std::string get_username() { return get_username_or_absent().value_or(""); }

}  // namespace ds::service
