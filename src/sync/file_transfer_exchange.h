#pragma once
// The exchange of one file-transfer worker on its open connection.
#include <string>
#include <vector>

#include "sync/sync_connection.h"
#include "sync/transfer_list.h"

namespace ds::sync {

// Peer closes with a reason text mark the transfer failed; the push retries it.
void on_file_transfer_close_reason(ConnectionState& state, const std::string& reason);

// Sends one file: start message, bytes from the "uploaded" offset in frames (none for a
// raw-data file the platform holds), end message. Missing and empty files send nothing.
void batch_file_push(SyncConnection& ws, const util::Json& file_attr, const std::string& path,
                     const std::string& event);

// Existence check, every file, finish, then waits for the platform's close. True on success.
bool file_push_process(SyncConnection& ws, std::vector<util::Json>& files, const std::string& event,
                       const ExistenceQuery& query);

}  // namespace ds::sync
