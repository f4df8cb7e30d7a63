#pragma once
// Who may run batch update and batch release.
namespace ds::sync {

// Fails with "当前用户无操作权限" unless the user name is one of DS_TEMP_AUTH_USER's names.
void check_batch_permission();

}  // namespace ds::sync
