/*
 * Answers whether a raw file is stored or partly uploaded, and records the change from one to the
 * other. Progress lives in partial_uploads, keyed by dataset, name and md5 without a version;
 * completion writes a raw_data row for one version and deletes the progress row.
 */
#include "file_store.h"

namespace ds::platform {

FileState file_state(PlatformContext& ctx, const std::string& ds_id, const std::string& name, const std::string& md5) {
    // One statement (always one row), so one read of the database per file of a push.
    Json row = ctx.db.query_one(
        "SELECT EXISTS(SELECT 1 FROM raw_data WHERE ds_id = ?1 AND name = ?2 AND md5 = ?3) AS hit, "
        "(SELECT uploaded FROM partial_uploads WHERE ds_id = ?1 AND name = ?2 AND md5 = ?3) AS uploaded",
        {ds_id, name, md5});
    FileState state;
    state.exist = row["hit"] == 1;
    // The subquery gives NULL when no progress row exists, and uploaded then stays 0. For a stored
    // file it stays 0 too, even if a progress row is left.
    if (!state.exist && row["uploaded"].is_number_integer()) state.uploaded = row["uploaded"].get<long long>();
    return state;
}

void record_partial_upload(PlatformContext& ctx, const std::string& ds_id, const std::string& name,
                           const std::string& md5, long long uploaded) {
    ctx.db.exec("INSERT OR REPLACE INTO partial_uploads(ds_id, name, md5, uploaded) VALUES(?1, ?2, ?3, ?4)",
                {ds_id, name, md5, uploaded});
}

void forget_partial_upload(PlatformContext& ctx, const std::string& ds_id, const std::string& name,
                           const std::string& md5) {
    ctx.db.exec("DELETE FROM partial_uploads WHERE ds_id = ?1 AND name = ?2 AND md5 = ?3", {ds_id, name, md5});
}

void complete_upload(PlatformContext& ctx, const std::string& ds_id, const std::string& version,
                     const std::string& name, const std::string& md5, long long size) {
    // Both changes commit together, so a failure cannot leave the file stored with its progress
    // row gone or the reverse.
    ctx.db.transaction([&] {
        ctx.db.exec("INSERT OR REPLACE INTO raw_data(ds_id, version, name, md5, size) VALUES(?1, ?2, ?3, ?4, ?5)",
                    {ds_id, version, name, md5, size});
        forget_partial_upload(ctx, ds_id, name, md5);
    });
}

void complete_uploads(PlatformContext& ctx, const std::string& ds_id, const std::string& version,
                      const std::vector<CompletedUpload>& files) {
    if (files.empty()) return;
    ctx.db.transaction([&] {
        // The inner transactions join this one: the batch commits once, and a failure on one file
        // undoes those before it.
        for (const auto& f : files) complete_upload(ctx, ds_id, version, f.name, f.md5, f.size);
    });
}

}  // namespace ds::platform
