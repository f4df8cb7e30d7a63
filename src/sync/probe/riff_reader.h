#pragma once
// Walks the chunks of a RIFF/WAVE file (little-endian, sizes taken as written, not padded
// to an even number).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace ds::sync {

struct RiffChunk {
    std::string id;
    uint32_t size = 0;
    long body_offset = 0;
};

class RiffReader {
public:
    // Opens the file; raises DsError when it cannot be opened.
    explicit RiffReader(const std::filesystem::path& path);
    ~RiffReader();
    RiffReader(const RiffReader&) = delete;
    RiffReader& operator=(const RiffReader&) = delete;

    // The first 12 bytes (fewer for a shorter file).
    std::string head();
    // Positions the walk at the first chunk (offset 12).
    void rewind_chunks();
    // The next chunk header, std::nullopt at the end of the file; a header cut short
    // raises DsError. The walk continues after the chunk body unless read_body was called.
    std::optional<RiffChunk> next_chunk();
    // Reads up to the chunk's size from its body (less at the end of the file).
    std::string read_body(const RiffChunk& chunk);

private:
    std::FILE* file_ = nullptr;
    long next_offset_ = 12;
};

inline uint16_t le16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
inline uint32_t le32(const std::string& b, size_t at) {
    return static_cast<uint32_t>(le16(b, at)) | static_cast<uint32_t>(le16(b, at + 2)) << 16;
}

}  // namespace ds::sync
