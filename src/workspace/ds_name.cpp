/*
 * Builds the full dataset name from ORG, type and name for the internal edition, and passes the
 * name through untouched, without checks, for the external one.
 */
#include "workspace/ds_name.h"

#include "core/console.h"
#include "core/ds_error.h"
#include "core/site_config.h"
#include "service/environment.h"

namespace ds::workspace {

std::string full_ds_name(const std::string& org, const std::string& type, const std::string& name, bool external) {
    if (external) return name;
    std::string full = org + "_" + type + "_" + name;
    // The joined text is tested, so the separators count: org "ab", type "phy" and name "__x" give
    // "ab_phy___x", which is refused, while "_x" passes.
    if (full.find("___") != std::string::npos)
        throw DsError("数据集名称[" + full + "]非法，包含了3个以上且连续的下划线");
    if (full.find("---") != std::string::npos)
        throw DsError("数据集名称[" + full + "]非法，包含了3个以上且连续的中划线");
    return full;
}

std::string get_ds_name(const cli::ParsedArgs& args) {
    bool external = service::is_external();
    std::string full =
        full_ds_name(site_config().ORG, args.str("type").value_or(""), args.str("name").value_or(""), external);
    if (!external) debug_log(full);
    return full;
}

}  // namespace ds::workspace
