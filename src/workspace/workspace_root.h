#pragma once
// Finding the workspace root: the nearest directory at or above a start that holds an
// entry named ".ds_cache".
#include <optional>
#include <string>

namespace ds::workspace {

inline constexpr const char* kNotInWorkspace = "此命令只能在本地数据集内执行，请进入本地数据集后执行此命令.";

// True when the absolute form of path is the file-system root.
bool is_root_path(const std::string& path);

// The workspace root holding current_dir (itself or its nearest ancestor with a .ds_cache
// entry). Without one: fails with kNotInWorkspace, or gives nullopt when raising is off.
std::optional<std::string> get_local_path_recursion(const std::string& current_dir, bool raise_exception = true);

// The workspace root of the current directory; fails outside a workspace.
std::string get_current_local_path();

// local_path itself, or the workspace root of the current directory when it is empty.
std::string resolve_local_path(const std::string& local_path);

}  // namespace ds::workspace
