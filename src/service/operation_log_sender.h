#pragma once
#include "util/json_writer.h"

namespace ds::service {

// POSTs one operation record to the management service; reports its own outcome as a
// debug or warning line and never throws.
void send_operation_log(const util::Json& record) noexcept;

}  // namespace ds::service
