/*
 * Runs two tests on the cached current directory, write permission first and then a search for an
 * enclosing workspace, and throws DsError at the first that fails.
 */
#include "workspace/create_dir_check.h"

#include <unistd.h>

#include "core/ds_error.h"
#include "workspace/current_dir.h"
#include "workspace/workspace_root.h"

namespace ds::workspace {

void check_create_dir(const std::string&, bool) {
    std::string cwd = getcwd();
    if (::access(cwd.c_str(), W_OK) != 0) throw DsError("当前目录无写入权限，不可创建本地数据集");
    if (get_local_path_recursion(cwd, false)) throw DsError("不能在数据集本地数据集内部创建/克隆数据集");
}

}  // namespace ds::workspace
