#pragma once
// Sends the checked samples of a batch update over the batch-update connection; the platform
// records the run under one update record id.
#include <string>

#include "sync/batch_samples.h"

namespace ds::sync {

// Always true once connected; failures and rejected datasets are reported on the console.
// A connection that fails in its first second ends the process with status 0.
bool send_batch_update(const DatasetSamples& ds_samples, const std::string& comment);

}  // namespace ds::sync
