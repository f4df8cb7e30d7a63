#pragma once
// One file-transfer worker: the files of one md5 change file over a connection of its own.
#include <string>

namespace ds::sync {

// True on success, false when the connection failed or the platform closed with a reason;
// raises what it cannot report as failure (missing md5 file, failing existence check).
bool file_push(const std::string& idc, const std::string& md5_file, const std::string& event);

}  // namespace ds::sync
