#pragma once
// Whether a sample file's extension is allowed for the dataset's file type.
#include <string>

namespace ds::staging {

// True when allowed; otherwise prints the warning naming the extension as written and
// returns false. File types without a list of allowed formats allow anything.
bool check_file_format(const std::string& file_type, const std::string& local_file);

}  // namespace ds::staging
