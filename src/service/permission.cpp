/*
 * Asks the account service whether the current user holds a permission, and passes group lookups
 * straight through to it. Both checks end in verify(), which builds the code, takes the user from
 * the identity module and turns a refusal into a DsError.
 */
#include "service/permission.h"

#include "core/ds_error.h"
#include "service/api.h"
#include "service/identity.h"

namespace ds::service {
namespace {

std::string lower_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Missing and null members give "", a string gives its bare text and other values their JSON text,
// so a numeric dsId 42 becomes "42".
std::string text_member(const util::Json& record, const char* key) {
    if (!record.is_object()) return "";
    auto it = record.find(key);
    if (it == record.end() || it->is_null()) return "";
    return it->is_string() ? it->get<std::string>() : util::dump_json(*it);
}

void verify(const std::string& domain, const std::string& ds_id, const std::string& detail_code) {
    // Every dataset kind uses the "phy_" codes.
    const std::string code = "phy_" + detail_code;
    const std::string user = get_username();
    if (!api::auth_verify(lower_ascii(domain), ds_id, user, code))
        throw DsError("该账号没有此操作的权限。账号：" + user + "，权限编号：" + code);
}

}  // namespace

void auth_verify(const std::string& domain, const std::string& /*ds_type*/, const std::string& detail_code) {
    // No dataset is named in this check, so verify() gets an empty id.
    verify(domain, "", detail_code);
}

void auth_verify_by_ds_info(const util::Json& ds_info, const std::string& detail_code) {
    verify(text_member(ds_info, "domain"), text_member(ds_info, "dsId"), detail_code);
}

std::string get_default_dm(const std::string& user_name) { return api::get_default_domain(user_name); }

std::vector<std::string> get_dms(const std::string& user_name) { return api::get_domains(user_name); }

}  // namespace ds::service
