#pragma once
// Minimal multipart/form-data reader for the annotation-task upload.
#include <optional>
#include <string>
#include <vector>

namespace ds::platform {

struct FormPart {
    std::string name;      // field name
    std::string filename;  // empty for plain fields
    std::string content;
};

// Parts of a body, given the request's Content-Type; empty when the type has no boundary
// or the body is malformed.
std::vector<FormPart> parse_multipart(const std::string& content_type, const std::string& body);

}  // namespace ds::platform
