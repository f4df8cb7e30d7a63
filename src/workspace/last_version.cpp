/*
 * Extracts the version name from a version record; a non-object, a missing member and a non-string
 * value all give nullopt, so a never released dataset is no error.
 */
#include "workspace/last_version.h"

#include "service/api.h"

namespace ds::workspace {

std::optional<std::string> version_name(const util::Json& record) {
    if (!record.is_object()) return std::nullopt;
    auto it = record.find("version");
    if (it == record.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<std::string> last_formal_version(const std::string& ds_name) {
    return version_name(service::api::get_ds_last_version(ds_name, true));
}

}  // namespace ds::workspace
