#include "service/operation_log_sender.h"

namespace ds::service {

// Placeholder until the request frame lands.
void send_operation_log(const util::Json&) noexcept {}

}  // namespace ds::service
