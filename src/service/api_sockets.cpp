// The WebSocket addresses of the management and file-transfer services. Query values are
// escaped so that no name can add or change a parameter; every connection has its own sync id.
#include "core/site_config.h"
#include "service/api.h"
#include "service/environment.h"
#include "service/identity.h"
#include "service/url_quote.h"
#include "util/uuid.h"

namespace ds::service::api {
namespace {

std::string q(const std::string& value) { return percent_encode(value, ""); }

std::string management_socket() { return site_config().WS_ADDRESS_MANAGEMENT.value_or(""); }

// The file-transfer address that answers its health probe.
std::string file_socket() { return get_active_url(site_config().WS_ADDRESS_MANAGEMENT_FILE_PUSH); }

}  // namespace

std::string version_push_socket(const std::string& ds_name, const std::string& source_version,
                                const std::string& ds_id) {
    std::string base = management_socket();
    return base + "/version/push?userName=" + q(get_username()) + "&dsName=" + q(ds_name) +
           "&comment=&dsSourceVersion=" + q(source_version) + "&syncId=" + util::uuid1_hex() + "&dsId=" + q(ds_id);
}

std::string batch_update_socket(const std::string& comment) {
    std::string base = management_socket();
    return base + "/batchUpdate?userName=" + q(get_username()) + "&comment=" + percent_encode(comment, "/") +
           "&syncId=" + util::uuid1_hex() + "&dsSourceVersion=NON&dsId=NON";
}

std::string file_push_socket(const std::string& ds_id, const std::string& source_version) {
    std::string base = file_socket();
    return base + "/version/file/push?userName=" + q(get_username()) + "&dsId=" + q(ds_id) +
           "&dsSourceVersion=" + q(source_version) + "&syncId=" + util::uuid1_hex();
}

std::string file_pull_socket(const std::string& ds_id, const std::string& version) {
    std::string base = file_socket();
    return base + "/version/file/pull?userName=" + q(get_username()) + "&dsId=" + q(ds_id) + "&version=" + q(version);
}

}  // namespace ds::service::api
