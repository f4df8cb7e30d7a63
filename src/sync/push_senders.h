#pragma once
// The senders of the version push: event groups cut into batches on the push connection.
#include <functional>
#include <string>
#include <vector>

#include "sync/sync_connection.h"

namespace ds::sync {

// Peer closes with a reason text fail the push with that reason.
void on_version_push_close_reason(ConnectionState& state, const std::string& reason);

// One group (start, batches, end), batches sent back to back.
void batch_text_push(SyncConnection& ws, const std::vector<util::Json>& values, const std::string& event,
                     bool sample_operation = false);
// One group whose every batch waits for its acknowledgement, with a progress line each.
void batch_extra_push(SyncConnection& ws, const std::vector<util::Json>& values, const std::string& event,
                      bool sample_operation = false);

void send_init(SyncConnection& ws);
void send_ds_ann(SyncConnection& ws, const std::string& changes_path);
void send_raw_data_ann(SyncConnection& ws, const std::vector<std::string>& files, int process_count);
void send_extra_data(SyncConnection& ws, const std::string& changes_path);
void send_finish(SyncConnection& ws);

// A sample-annotation change file sorted into formatted adds, updates and removals.
struct RawAnnGroups {
    std::vector<util::Json> adds, updates, removals;
};
RawAnnGroups parse_raw_data_ann(const std::string& file);

}  // namespace ds::sync
