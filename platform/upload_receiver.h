#pragma once
// What a file-transfer connection does with its messages, step by step in their order: files
// written to the dataset's storage and checked, completed files recorded in batches, partial
// uploads kept so that a later push resumes them. Runs on the connection's worker thread.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "file_store.h"
#include "platform_context.h"
#include "storage_tree.h"
#include "upload_sink.h"
#include "websocket_handler.h"

namespace ds::platform {

struct UploadStep {
    enum class Kind { Start, Bytes, End, Finish, Fail, Closed };
    Kind kind = Kind::Closed;
    std::string event{};                  // Start
    Json attr{};                          // Start: the file's attributes
    std::unique_ptr<FrameBytes> frame{};  // Bytes
    std::string reason{};                 // Fail
};

class UploadReceiver {
public:
    UploadReceiver(PlatformContext& ctx, std::shared_ptr<WebSocketPeer> peer, std::string ds_id, StoragePaths paths);
    UploadReceiver(const UploadReceiver&) = delete;
    UploadReceiver& operator=(const UploadReceiver&) = delete;

    // Never throws: a failure closes the connection with its reason.
    void run(UploadStep& step);

private:
    void add_bytes(std::unique_ptr<FrameBytes> frame);
    bool accept_bytes(std::size_t size);
    void fail(const std::string& reason);
    void keep_partial();
    std::filesystem::path partial_path() const;
    void start(const std::string& event, const Json& attr);
    void discard(const std::string& reason);
    void end();
    void completed(const std::string& name, const std::string& md5, long long size);
    void record_completed();

    PlatformContext& ctx_;
    std::shared_ptr<WebSocketPeer> peer_;
    std::string ds_id_;
    StoragePaths paths_;
    std::string event_, name_, md5_;
    long long size_ = 0;
    long long received_ = 0;
    std::filesystem::path target_;
    std::filesystem::path receiving_;  // this connection's file of the upload in progress
    UploadSink sink_;
    std::vector<CompletedUpload> completed_;  // not yet recorded
    long long completed_bytes_ = 0;
    bool open_ = false;
    bool skip_bytes_ = false;
    const std::string connection_token_;
    unsigned long long received_files_ = 0;
};

}  // namespace ds::platform
