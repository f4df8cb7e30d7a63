#pragma once
#include <string>

#include "util/json_writer.h"

namespace ds::workspace {

// A member of a platform record as text: "" when absent or null; other values in JSON form.
inline std::string text_member(const util::Json& record, const char* key) {
    if (!record.is_object()) return "";
    auto it = record.find(key);
    if (it == record.end() || it->is_null()) return "";
    return it->is_string() ? it->get<std::string>() : util::dump_json(*it);
}

}  // namespace ds::workspace
