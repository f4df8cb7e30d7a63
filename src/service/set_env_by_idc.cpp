/*
 * Fills the site configuration with the service addresses for the current centre and edition,
 * taken from the endpoint table. The four management addresses are set for both editions; ENV,
 * search and acc only for the internal one.
 */
#include "core/console.h"
#include "core/ds_error.h"
#include "core/site_config.h"
#include "service/endpoint_table.h"
#include "service/environment.h"

namespace ds::service {

void set_env_by_idc() {
    auto& cfg = site_config();
    const SiteHosts hosts = site_hosts();
    ServiceEndpoints e;
    if (is_external()) {
        cfg.IDC = getenv("DS_IDC");
        e = external_endpoints(cfg.IDC.value_or(""), is_kelmor(), hosts);
    } else {
        // A centre already configured wins over DS_IDC here, unlike in the external branch.
        if (!cfg.IDC || cfg.IDC->empty()) cfg.IDC = getenv("DS_IDC");
        const std::string idc = cfg.IDC.value_or("");
        auto row = internal_endpoints(idc, getenv("DS_ENV").value_or(""), hosts);
        if (!row) {
            error_log("当前中心[" + idc + "]只能管理其他中心的数据集,请添加[--target-idc]参数");
            throw ExitRequest(1);
        }
        // Named only after the lookup, which was made with the empty name.
        if (idc.empty()) cfg.IDC = "d0";
        e = *row;
        cfg.ENV = e.env;
        cfg.HTTP_ADDRESS_SEARCH = e.search;
        cfg.HTTP_ADDRESS_ACC = e.acc;
    }
    cfg.HTTP_ADDRESS_MANAGEMENT = e.management;
    cfg.HTTP_MAIN_IDC_ADDRESS_MANAGEMENT = e.main_management;
    cfg.WS_ADDRESS_MANAGEMENT = e.ws_management;
    cfg.WS_ADDRESS_MANAGEMENT_FILE_PUSH = e.file_push;
}

}  // namespace ds::service
