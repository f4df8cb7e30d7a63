#pragma once
// Sends the checked samples of a batch update over the batch-update connection; the platform
// records the run under one update record id.
#include <string>

#include "sync/batch_samples.h"

namespace ds::sync {

// True once the platform has taken every dataset and closed after the finish; a connection
// that fails, ends early or is rejected raises after the console has said why.
bool send_batch_update(const DatasetSamples& ds_samples, const std::string& comment);

}  // namespace ds::sync
