#pragma once
// Reads a file as a sequence of binary frames, from an offset on, one frame in memory at a time.
#include <cstdint>
#include <string>

namespace ds::sync {

constexpr std::size_t kFileFrameSize = 4194304;

class FileFrameReader {
public:
    FileFrameReader(const std::string& path, std::uint64_t offset, std::size_t frame_size = kFileFrameSize);
    ~FileFrameReader();
    FileFrameReader(const FileFrameReader&) = delete;
    FileFrameReader& operator=(const FileFrameReader&) = delete;
    // The next frame into out; false at the end of the file.
    bool next(std::string& out);

private:
    int fd_ = -1;
    bool regular_ = false;
    bool at_end_ = false;
    std::uint64_t position_;
    std::uint64_t size_at_open_ = 0;
    std::size_t frame_size_;
};

}  // namespace ds::sync
