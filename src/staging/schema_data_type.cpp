#include "staging/schema_data_type.h"

#include "workspace/ds_info_store.h"

namespace ds::staging {

std::string workspace_data_type() {
    util::Json ds = workspace::get_current_local_ds_info();
    auto type = ds.find("dataType");
    return type != ds.end() && type->is_string() ? type->get<std::string>() : std::string();
}

}  // namespace ds::staging
