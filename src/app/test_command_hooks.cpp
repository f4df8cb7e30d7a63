#include "app/test_command_hooks.h"

#include "app/ds_error.h"

namespace ds::app {

void time_sample_file_validation(const std::string&) { throw DsError("sample-file timing is not available yet"); }

}  // namespace ds::app
