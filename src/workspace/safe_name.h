#pragma once
// Names that come from the platform or the command line become parts of paths inside a
// workspace; these checks keep them from reaching outside it.
#include <string>

namespace ds::workspace {

// The name itself when it is one plain path component: not empty, not "." or "..",
// without "/" or NUL. Fails with "非法路径：" + name otherwise.
const std::string& checked_component(const std::string& name);

// The path itself when it is relative and none of its components is ".." (empty
// components, as in "a//b", are allowed). Fails with "非法路径：" + path otherwise.
const std::string& checked_relative_path(const std::string& path);

}  // namespace ds::workspace
