/*
 * Lays out the platform's relational state as one SQL script handed to the database. Rows refer to
 * each other by plain values such as ds_id, version and sample_id; no foreign keys are declared,
 * so code that deletes or renames a row has to take care of the related rows itself.
 */
#include "state_schema.h"

namespace ds::platform {

// Can run again on a database that has the tables: each statement carries IF NOT EXISTS, so
// existing rows stay. For the same reason, a column or constraint edited here does not reach a
// table that already exists; that takes a separate migration.
void create_schema(Database& db) {
    // AUTOINCREMENT keeps a seq or id from being reused after its row is deleted. UNIQUE columns
    // that may be NULL, such as apikey, accept many rows without a value. The raw_data primary key
    // has version before name, so a lookup by name and md5 across versions is served by the index
    // at the end, which must come after its table.
    db.exec_script(R"sql(
CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS users(
    name TEXT PRIMARY KEY, apikey TEXT UNIQUE, default_group TEXT NOT NULL DEFAULT '',
    allow_clone_hd INTEGER NOT NULL DEFAULT 1, second_name TEXT UNIQUE);
CREATE TABLE IF NOT EXISTS groups(name TEXT PRIMARY KEY, org TEXT);
CREATE TABLE IF NOT EXISTS group_members(
    group_name TEXT NOT NULL, user_name TEXT NOT NULL, PRIMARY KEY(group_name, user_name));
CREATE TABLE IF NOT EXISTS group_permissions(
    group_name TEXT NOT NULL, detail_code TEXT NOT NULL, PRIMARY KEY(group_name, detail_code));
CREATE TABLE IF NOT EXISTS logic_task_types(seq INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT UNIQUE NOT NULL);
CREATE TABLE IF NOT EXISTS schema_rows(seq INTEGER PRIMARY KEY AUTOINCREMENT, row TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS datasets(
    ds_id TEXT PRIMARY KEY, ds_name TEXT UNIQUE NOT NULL, info TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS versions(
    seq INTEGER PRIMARY KEY AUTOINCREMENT, ds_id TEXT NOT NULL, version TEXT NOT NULL,
    creator TEXT NOT NULL DEFAULT '', create_time TEXT NOT NULL DEFAULT '', comment TEXT NOT NULL DEFAULT '',
    UNIQUE(ds_id, version));
CREATE TABLE IF NOT EXISTS dataset_annotations(
    ds_id TEXT NOT NULL, version TEXT NOT NULL, annotation TEXT NOT NULL, PRIMARY KEY(ds_id, version));
CREATE TABLE IF NOT EXISTS raw_data(
    ds_id TEXT NOT NULL, version TEXT NOT NULL, name TEXT NOT NULL, md5 TEXT NOT NULL DEFAULT '',
    size INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(ds_id, version, name));
CREATE TABLE IF NOT EXISTS samples(
    ds_id TEXT NOT NULL, version TEXT NOT NULL, sample_id TEXT NOT NULL, raw_data TEXT NOT NULL,
    PRIMARY KEY(ds_id, version, sample_id));
CREATE TABLE IF NOT EXISTS partial_uploads(
    ds_id TEXT NOT NULL, name TEXT NOT NULL, md5 TEXT NOT NULL, uploaded INTEGER NOT NULL,
    PRIMARY KEY(ds_id, name, md5));
CREATE TABLE IF NOT EXISTS sample_sources(
    sample_id TEXT PRIMARY KEY, ds_id TEXT NOT NULL, parent_sample_id TEXT);
CREATE TABLE IF NOT EXISTS operation_logs(seq INTEGER PRIMARY KEY AUTOINCREMENT, user_name TEXT, record TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS annotate_tasks(
    seq INTEGER PRIMARY KEY AUTOINCREMENT, creator TEXT, ds_count INTEGER, sample_count INTEGER,
    comment TEXT, file_name TEXT, content BLOB);
CREATE TABLE IF NOT EXISTS search_scrolls(id INTEGER PRIMARY KEY AUTOINCREMENT, next_offset INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS batch_releases(
    seq INTEGER PRIMARY KEY AUTOINCREMENT, record_id TEXT NOT NULL, comment TEXT NOT NULL, creator TEXT);
CREATE TABLE IF NOT EXISTS batch_updates(
    record_id TEXT PRIMARY KEY, creator TEXT, comment TEXT, ds_ids TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS batch_update_values(
    seq INTEGER PRIMARY KEY AUTOINCREMENT, record_id TEXT NOT NULL, ds_id TEXT NOT NULL, sample_id TEXT NOT NULL,
    seg_id TEXT NOT NULL, annotation_type TEXT NOT NULL, annotation TEXT NOT NULL);
-- Existence checks ask by name and content in any version of the dataset.
CREATE INDEX IF NOT EXISTS raw_data_by_content ON raw_data(ds_id, name, md5);
)sql");
}

}  // namespace ds::platform
