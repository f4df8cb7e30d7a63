/*
 * Rejects names and paths that could lead out of a workspace, throwing DsError; an accepted
 * argument comes back by reference, so the result lives only as long as the argument.
 */
#include "workspace/safe_name.h"

#include "core/ds_error.h"

namespace ds::workspace {
namespace {

[[noreturn]] void refuse(const std::string& path) { throw DsError("非法路径：" + path); }

}  // namespace

const std::string& checked_component(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        refuse(name);
    return name;
}

const std::string& checked_relative_path(const std::string& path) {
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string::npos) refuse(path);
    size_t start = 0;
    // Compares whole components: "a/../b" is refused at the piece from 2 to 4, but "a/..b" passes.
    // A trailing "/" leaves one empty last piece, with start equal to the size.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) refuse(path);
        start = end + 1;
    }
    return path;
}

}  // namespace ds::workspace
