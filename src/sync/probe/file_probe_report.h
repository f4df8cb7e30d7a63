#pragma once
// The developer self-test's view of one file: its full attribute record, as one JSON line.
#include <string>

namespace ds::sync {

// Prints the record of get_file_attr(path, checksum, type attributes, "audio") as the
// last line of output, without time stamp, so scripts can read it.
void print_file_probe(const std::string& path);

}  // namespace ds::sync
