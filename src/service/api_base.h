#pragma once
// Base addresses of the platform services, as endpoint selection filled them.
#include <string>

#include "core/site_config.h"

namespace ds::service::api {

inline std::string management_base() { return site_config().HTTP_ADDRESS_MANAGEMENT.value_or(""); }
inline std::string main_management_base() { return site_config().HTTP_MAIN_IDC_ADDRESS_MANAGEMENT.value_or(""); }
inline std::string search_base() { return site_config().HTTP_ADDRESS_SEARCH.value_or(""); }
inline std::string account_base() { return site_config().HTTP_ADDRESS_ACC.value_or(""); }

}  // namespace ds::service::api
