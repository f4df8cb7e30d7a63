/*
 * Tries the dataset name, then the id, then the stored record, with an empty text counting as not
 * given; a lookup once chosen does not fall back to the next.
 */
#include "workspace/dataset_choice.h"

#include "service/api.h"
#include "workspace/ds_info_store.h"

namespace ds::workspace {

util::Json choose_dataset(const cli::ParsedArgs& args) {
    std::string ds_name = args.str("ds_name").value_or("");
    if (!ds_name.empty()) return *service::api::get_ds_by_ds_name(ds_name);
    std::string ds_id = args.str("ds_id").value_or("");
    if (!ds_id.empty()) return *service::api::get_ds_by_ds_id(ds_id);
    return get_current_local_ds_info();
}

}  // namespace ds::workspace
