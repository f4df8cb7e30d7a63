#pragma once
// The receiving side of one pull batch: a state machine over the frames the service sends,
// writing each announced file below the working directory.
#include <fstream>
#include <string>

namespace ds::sync {

class PullBatchReceiver {
public:
    PullBatchReceiver(std::string ds_name, std::string cwd);
    ~PullBatchReceiver();
    PullBatchReceiver(const PullBatchReceiver&) = delete;
    PullBatchReceiver& operator=(const PullBatchReceiver&) = delete;

    // Handles one frame; true once the batch has ended (completed or abandoned).
    bool on_frame(const std::string& data, bool binary);

private:
    bool between_files(const std::string& data, bool binary);
    bool start_file(const std::string& frame);
    void in_file(const std::string& data, bool binary);
    void end_file();
    bool stays_in_dataset_dir(const std::string& local) const;

    std::string ds_name_;
    std::string cwd_;
    std::ofstream out_;
    bool receiving_ = false;    // between a start and its end
    bool writing_ = false;      // the bytes of the current file go to out_
    bool just_skipped_ = false; // the last start named a file already complete here
    std::string file_name_;
    long long size_ = 0;
    long long downloaded_ = 0;
};

}  // namespace ds::sync
