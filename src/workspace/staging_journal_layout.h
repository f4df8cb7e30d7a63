#pragma once
// Where a staging directory's journal keeps its state (shared by the writer and the
// rollback): one journal file of JSON lines and a directory of backups.
//
// Journal lines: first {"pid": owner}; then one entry per change, flushed before the
// change is made:
//   {"op": "append",  "path": p, "size": bytes before the run, or -1 for a new file}
//   {"op": "replace", "path": p, "backup": name of the old content, or null for a new file}
//   {"op": "remove",  "path": p, "backup": name of the removed file}
//   {"op": "mkdir",   "path": p}  (the first directory the run created)
// and, while rolling back, {"undone": line index} after each entry undone, so that a
// rollback that is itself interrupted never undoes an entry twice.
// Paths are relative to the staging directory.

namespace ds::workspace::journal_layout {

inline constexpr const char* kJournal = ".staging-journal";
inline constexpr const char* kBackups = ".staging-backup";
// What a run that finds another one holding the staging directory says.
inline constexpr const char* kBusy = "另一个ds命令正在修改暂存区，请等待其结束后重试";

}  // namespace ds::workspace::journal_layout
