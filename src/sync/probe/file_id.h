#pragma once
// The platform-wide id of a stored file: files with the same content in datasets of the
// same store type share it.
#include <string>

namespace ds::sync {

// str_md5 of "<ORG>|<store_type>|<md5>", ORG taken from the calling thread's settings.
std::string get_file_id(const std::string& store_type, const std::string& md5);

}  // namespace ds::sync
