#pragma once
// The workspace facts the data-quality check reads: the stored dataset record and the
// path of the switch file.
#include <string>

#include "staging/quality_check.h"

namespace ds::staging {

// From the workspace at local_path (empty: the workspace of the current directory).
QualityContext workspace_quality_context(const std::string& local_path = "");

}  // namespace ds::staging
