#pragma once
// Where the bytes of one pulled file land until they are verified: a part file beside the
// final name, appended to across runs, hashed as it grows when the listing gives an md5. A small
// file fetched whole is written unnamed and linked in at its final name once verified (a rename
// of a named part file costs a third of the small file's time); cut short, it is linked in at the
// part file's name, so the next run resumes it as any part file.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "util/md5.h"
#include "util/md5_worker.h"

namespace ds::sync {

// ".<name>.part" in the directory of the final path.
std::string part_path_of(const std::string& local);

class PartFile {
public:
    // Opens the part file to append after its `offset` bytes, which must be all it holds (it
    // is created when offset is 0). A link at the part file's name is never followed. With
    // `hash`, the bytes already present are hashed once here, and the new ones as they come:
    // on a thread of their own when more than kOwnThreadFrom of the `final_size` are still to
    // come, so that the hash overlaps with receiving and writing. Throws std::runtime_error.
    PartFile(std::string path, long long offset, bool hash, long long final_size = 0);
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // Throws std::runtime_error when the bytes cannot be written.
    void append(std::string_view bytes);
    long long size() const { return size_; }
    // Ends the writing (a named part file is closed); the MD5 of all its bytes when hashing,
    // else "". Throws std::runtime_error.
    std::string finish();
    // After finish(): puts the bytes at `final_path`, replacing what is there.
    std::error_code place(const std::string& final_path);
    // The bytes are not wanted: no part file is left.
    void discard();

    // Files up to this size, fetched from their first byte, are written unnamed.
    static constexpr long long kUnnamedUpTo = 1LL << 20;

private:
    void keep_at_part_name();

    std::string path_;
    int fd_ = -1;
    bool unnamed_ = false;  // fd_ is a file without a name until linked in
    long long size_ = 0;
    static constexpr long long kOwnThreadFrom = 8LL * 1024 * 1024;

    std::unique_ptr<util::Md5Stream> md5_;         // hashing on the caller's thread
    std::unique_ptr<util::Md5Worker> md5_worker_;  // or on a thread of its own
};

}  // namespace ds::sync
