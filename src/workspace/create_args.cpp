/*
 * Completes the attribute record of a dataset about to be registered and compares such a record
 * with an existing dataset. The external edition overwrites type, domain and test with fixed
 * values, the internal one derives the domain from the user's groups; the storage members are
 * computed afterwards from either result. The comparison reads domain and data_type, so it needs a
 * record that is already completed.
 */
#include "workspace/create_args.h"

#include <algorithm>

#include "core/ds_error.h"
#include "service/environment.h"
#include "service/identity.h"
#include "service/permission.h"
#include "workspace/record_fields.h"

namespace ds::workspace {
void init_create_args(util::Json& args) {
    if (service::is_external()) {
        args["test"] = false;
        args["domain"] = "g001";
        args["type"] = "phy";
        args["owner"] = nullptr;
        args["task"] = nullptr;
        args["env"] = nullptr;
    } else {
        std::string group = text_member(args, "group");
        std::string user = service::get_username();
        if (group.empty()) {
            args["domain"] = service::get_default_dm(user);
        } else {
            auto groups = service::get_dms(user);
            if (std::find(groups.begin(), groups.end(), group) == groups.end())
                throw DsError("您暂无" + group + "组的权限！");
            args["domain"] = group;
        }
    }
    bool test = args.contains("test") && args["test"].is_boolean() && args["test"].get<bool>();
    args["data_type"] = test ? "test" : "normal";
    // Must follow the edition branch, which can replace type: externally it is "phy" here, so
    // store_type becomes store002; an internal "logic" gives store001.
    args["store_type"] = text_member(args, "type") == "phy" ? "store002" : "store001";
    args["desc"] = "";
    args["file_type"] = util::Json::array({""});
    // Only the internal edition lacks the member; the external default "" stays.
    if (!args.contains("zh_name")) args["zh_name"] = args.contains("name") ? args["name"] : util::Json("");
}

void check_ds_consistency(const util::Json& args, const util::Json& cloud_ds) {
    // A member absent on either side counts as different, so an incomplete record is refused too.
    auto same = [&](const char* arg_key, const char* ds_key) {
        auto a = args.find(arg_key);
        auto d = cloud_ds.find(ds_key);
        return a != args.end() && d != cloud_ds.end() && *a == *d;
    };
    if (!same("domain", "domain") || !same("type", "dsType") || !same("data_type", "dataType"))
        throw DsError("已存在同名数据集");
}

}  // namespace ds::workspace
