#pragma once
// A file written without a name and linked in once complete: a reader never sees it half
// written, and no temporary name has to be created and renamed away (a rename costs about as
// much as writing a small file).
#include <string>
#include <system_error>

namespace ds::util {

// A new empty file on the file system of `dir`, open for writing, with no name, created with
// `mode` as open() would; -1 with errno set when there is none to be had (then the caller writes
// a named file instead).
int open_unnamed_file(const std::string& dir, unsigned mode);

// Gives the unnamed file open at `fd` the name `path`; false with errno set (EEXIST when
// something has that name: nothing is replaced).
bool link_unnamed_file(int fd, const std::string& path);

// The same, removing whatever has the name first: for a name only the caller writes to.
std::error_code link_unnamed_file_over(int fd, const std::string& path);

// Gives the file the name `path`, replacing what has it as a rename does: when something has
// it, the file is linked in at `spare` (a name of the caller's own) and renamed over it.
std::error_code place_unnamed_file(int fd, const std::string& path, const std::string& spare);

}  // namespace ds::util
