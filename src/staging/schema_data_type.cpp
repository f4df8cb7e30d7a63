#include "staging/schema_data_type.h"

namespace ds::staging {

// Placeholder until the workspace record reader is available: no workspace record, so the
// ordinary annotation page is shown.
std::string workspace_data_type() { return ""; }

}  // namespace ds::staging
