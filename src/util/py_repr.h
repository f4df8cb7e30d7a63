#pragma once
// Values rendered the way validation messages show them: 'text', ['a', 'b'],
// {'k': 1}, True/False/None, 1.0.
#include <string>

#include "util/json_writer.h"

namespace ds::util {

std::string py_repr(const Json& value);
std::string py_repr_string(std::string_view text);

}  // namespace ds::util
