#pragma once
// Writes every byte to a file descriptor, resuming after short writes and interruptions.
#include <string_view>

namespace ds::util {

// 0 when every byte was written, else the errno of the failed write.
int write_fully(int fd, std::string_view bytes);

}  // namespace ds::util
