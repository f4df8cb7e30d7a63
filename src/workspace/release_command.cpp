/*
 * Requests publication of the chosen dataset: a version given by the user goes through
 * check_version first, while an empty one is replaced by the service's recommendation, which is
 * used without that check.
 */
#include "workspace/release_command.h"

#include "core/console.h"
#include "service/api.h"
#include "workspace/dataset_choice.h"
#include "workspace/record_fields.h"
#include "workspace/version_check.h"

namespace ds::workspace {

void release(const cli::ParsedArgs& args) {
    util::Json ds = choose_dataset(args);
    std::string ds_id = text_member(ds, "dsId");
    std::string version = args.str("version").value_or("");
    if (version.empty()) version = service::api::get_recommended_version(ds_id);
    else check_version(version, text_member(ds, "dsName"));
    service::api::release(ds_id, version, args.str("comment").value_or(""));
    print_log("已经申请发布，请在页面关注发布状态");
}

}  // namespace ds::workspace
