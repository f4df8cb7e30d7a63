#pragma once
// Reads a file as a sequence of binary frames, from an offset on, one frame in memory at a time.
#include <cstdint>
#include <fstream>
#include <string>

namespace ds::sync {

constexpr std::size_t kFileFrameSize = 4194304;

class FileFrameReader {
public:
    FileFrameReader(const std::string& path, std::uint64_t offset, std::size_t frame_size = kFileFrameSize);
    // The next frame into out; false at the end of the file.
    bool next(std::string& out);

private:
    std::ifstream in_;
    std::size_t frame_size_;
    std::size_t buffer_size_;
};

}  // namespace ds::sync
