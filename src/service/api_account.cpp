/*
 * Asks the platform about users: permissions, domains and account records. Most calls build an
 * address with the user name, fetch the reply's data through call_get and check its kind before
 * handing it on. auth_verify takes the reply apart itself and may also change ORG in the shared
 * settings, which later code then sees.
 */
#include "core/console.h"
#include "core/site_config.h"
#include "service/api.h"
#include "service/api_base.h"
#include "service/environment.h"
#include "service/reply_shape.h"
#include "service/request_frame.h"

namespace ds::service::api {
namespace {

// Reads a loosely typed answer as yes or no. Zero, null and empty texts, lists or objects are no;
// any non-empty text is yes, even "false" or "0".
bool truthy(const Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0.0;
    if (value.is_string()) return !value.get<std::string>().empty();
    if (value.is_array() || value.is_object()) return !value.empty();
    return false;
}

// An account record: an object whose `userName`, when given, is text.
Json account(Json data, const std::string& where) {
    expect_kind(data, ReplyKind::Object, where);
    expect_kind_or_null(member_of(data, "userName"), ReplyKind::Text, where + ".userName");
    return data;
}

}  // namespace

bool auth_verify(const std::string& domain, const std::string& ds_id, const std::string& user_name,
                 const std::string& detail_code) {
    // Returns before any request, so ORG also keeps its value here.
    if (is_external()) return true;
    RequestOptions options;
    options.headers = get_header();
    const std::string url = account_base() + "/internal/functions/verify?domain=" + domain + "&ds_id=" + ds_id +
                            "&user_name=" + user_name + "&detail_code=" + detail_code;
    // The steps are done one by one so that the complete reply can be logged before its data is
    // taken out.
    Json reply = parse_reply(request_with_retry("GET", url, options).body);
    debug_log("权限认证结果:" + util::dump_json(reply));
    Json data = envelope_data(reply);
    expect_kind(data, ReplyKind::Object, "/internal/functions/verify 的 data");
    // Only a text replaces ORG; a missing org or one of another kind leaves the setting alone.
    if (auto org = data.find("org"); org != data.end() && org->is_string()) site_config().ORG = org->get<std::string>();
    auto status = data.find("status");
    // A reply without a status counts as not permitted.
    return status != data.end() && truthy(*status);
}

std::string get_default_domain(const std::string& user_name) {
    Json data = call_get(account_base() + "/internal/user/defaultDomain?user_name=" + user_name, get_header());
    // Null is not accepted here, unlike in get_domains: a user without a default domain has to
    // come back as a text.
    return expect_kind(data, ReplyKind::Text, "/internal/user/defaultDomain 的 data").get<std::string>();
}

std::vector<std::string> get_domains(const std::string& user_name) {
    Json data = call_get(account_base() + "/internal/user/domains?user_name=" + user_name, get_header());
    // Null means that the user has no domains; it must be caught before the list check.
    if (data.is_null()) return {};
    expect_list_of(data, ReplyKind::Text, "/internal/user/domains 的 data");
    return data.get<std::vector<std::string>>();
}

bool get_allow_clone_hd(const std::string& user_name) {
    return truthy(call_get(account_base() + "/internal/user/allowCloneHd?user_name=" + user_name, get_header()));
}

Json get_user_info_by_second_name(const std::string& user_name) {
    // Sent without headers: a user name is not known yet.
    return account(call_get(account_base() + "/internal/user/getInfoBySecondName?user_name=" + user_name, {}),
                   "/internal/user/getInfoBySecondName 的 data");
}

// Goes to the management service, while the other calls here use the account service. The account
// is found from the key alone, hence the header without a user name.
Json get_user_info() {
    return account(call_get(management_base() + "/common/userInfo", get_header(false)), "/common/userInfo 的 data");
}

}  // namespace ds::service::api
