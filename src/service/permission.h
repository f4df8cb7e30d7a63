#pragma once
// Permission checks against the account service, and the user's groups.
#include <string>
#include <vector>

#include "util/json_writer.h"

namespace ds::service {

// Fails unless the user holds "phy_" + detail_code in the (lower-cased) group.
// ds_type is accepted for the callers' symmetry and not used.
void auth_verify(const std::string& domain, const std::string& ds_type, const std::string& detail_code);

// The same for a known dataset: its `domain` and `dsId`.
void auth_verify_by_ds_info(const util::Json& ds_info, const std::string& detail_code);

std::string get_default_dm(const std::string& user_name);
std::vector<std::string> get_dms(const std::string& user_name);

}  // namespace ds::service
