#pragma once

namespace ds {

// The kind of a sample-staging run.
enum class OperateType { ADD = 1, RM = 2, UPDATE = 3 };

}  // namespace ds
