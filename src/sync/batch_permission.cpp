#include "sync/batch_permission.h"

#include <string>

#include "core/ds_error.h"
#include "service/environment.h"
#include "service/identity.h"
#include "util/text_split.h"

namespace ds::sync {

namespace {

// The site's data administrators, unless the site file or environment names others.
constexpr const char* kDefaultBatchUsers = "dsadmin|data_admin|annotation_admin|release_admin|platform_ops|qa_lead";

}  // namespace

void check_batch_permission() {
    std::string users = service::getenv("DS_TEMP_AUTH_USER", kDefaultBatchUsers).value_or(kDefaultBatchUsers);
    std::string user = service::get_username();
    if (user.empty()) throw DsError("当前用户无操作权限");
    // Whole names only: a part of a permitted name is no permission.
    for (const auto& name : util::split_on(users, '|'))
        if (name == user) return;
    throw DsError("当前用户无操作权限");
}

}  // namespace ds::sync
