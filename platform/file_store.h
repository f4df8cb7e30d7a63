#pragma once
// Which raw files the platform holds, and how far partial uploads got. The file-transfer
// handler records progress here; `exists/file` reads it.
#include <string>
#include <vector>

#include "platform_context.h"

namespace ds::platform {

struct FileState {
    bool exist = false;      // stored completely (same name and md5) in the dataset
    long long uploaded = 0;  // bytes of an unfinished upload of exactly this file
};

// A file held under any version of the dataset counts as stored.
FileState file_state(PlatformContext& ctx, const std::string& ds_id, const std::string& name, const std::string& md5);

// An unfinished upload now holds `uploaded` bytes.
void record_partial_upload(PlatformContext& ctx, const std::string& ds_id, const std::string& name,
                           const std::string& md5, long long uploaded);

// The unfinished upload is forgotten: the next attempt starts at byte 0.
void forget_partial_upload(PlatformContext& ctx, const std::string& ds_id, const std::string& name,
                           const std::string& md5);

// The file is complete: it becomes raw data of the version and its partial state goes.
void complete_upload(PlatformContext& ctx, const std::string& ds_id, const std::string& version,
                     const std::string& name, const std::string& md5, long long size);

struct CompletedUpload {
    std::string name;
    std::string md5;
    long long size = 0;
};

// complete_upload for several files of one dataset version, in one transaction.
void complete_uploads(PlatformContext& ctx, const std::string& ds_id, const std::string& version,
                      const std::vector<CompletedUpload>& files);

}  // namespace ds::platform
