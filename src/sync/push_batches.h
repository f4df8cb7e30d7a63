#pragma once
// How the values of one event group are cut into batch messages.
#include <vector>

#include "util/json_writer.h"

namespace ds::sync {

constexpr std::size_t kPushBatchSize = 500;

// Consecutive runs of 500 values. With sample_operation the values are grouped by
// sample id (first appearance order) and a sample is never split: a group joins the
// current batch while it holds at most 500 values, else starts a new one.
std::vector<std::vector<util::Json>> cut_batches(const std::vector<util::Json>& values, bool sample_operation);

}  // namespace ds::sync
