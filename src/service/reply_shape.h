#pragma once
// Shape checks of what the platform sends back. A member of the wrong JSON type is the
// platform's fault: it ends the command with one clear message instead of being read as
// something else (an empty list, no version, a zero size) or crashing a reader.
#include <string>

#include "util/json_writer.h"

namespace ds::service {

enum class ReplyKind { Object, List, Text, Integer, Boolean };

// Throws DsError "云端返回数据格式错误：<where> 应为<kind>，实际为：<value>".
[[noreturn]] void reply_shape_error(const std::string& where, ReplyKind expected, const util::Json& value);

// The value must be of the kind (expect_or_null: or null).
const util::Json& expect_kind(const util::Json& value, ReplyKind kind, const std::string& where);
const util::Json& expect_kind_or_null(const util::Json& value, ReplyKind kind, const std::string& where);

// A member of an object, null when the object lacks it.
const util::Json& member_of(const util::Json& object, const char* key);

// A list whose every element is of the kind.
const util::Json& expect_list_of(const util::Json& value, ReplyKind element, const std::string& where);

}  // namespace ds::service
