/*
 * Walks chunk headers by absolute offset. Each step seeks to next_offset_ itself, so head and
 * read_body may move the file position without disturbing the walk.
 */
#include "sync/probe/riff_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/ds_error.h"

namespace ds::sync {

RiffReader::RiffReader(const std::filesystem::path& path) {
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) {
        int err = errno;
        throw DsError("[Errno " + std::to_string(err) + "] " + std::strerror(err) + ": '" + path.string() + "'");
    }
}

RiffReader::~RiffReader() {
    if (file_) std::fclose(file_);
}

std::string RiffReader::head() {
    std::string bytes(12, '\0');
    std::fseek(file_, 0, SEEK_SET);
    // Shrinks to the bytes really read, so callers must check the length before indexing.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file_));
    return bytes;
}

void RiffReader::rewind_chunks() { next_offset_ = 12; }

std::optional<RiffChunk> RiffReader::next_chunk() {
    if (std::fseek(file_, next_offset_, SEEK_SET) != 0) return std::nullopt;
    char header[8];
    size_t got = std::fread(header, 1, sizeof header, file_);
    // Seeking past the end succeeds, so the end of the file shows up here as an empty read.
    if (got == 0) return std::nullopt;
    if (got < sizeof header) throw DsError("WAV 文件块头不完整");
    RiffChunk chunk;
    chunk.id.assign(header, 4);
    chunk.size = le32(std::string(header + 4, 4), 0);
    chunk.body_offset = next_offset_ + 8;
    // A chunk at offset 12 with size 16 has its body at 20 and the next header at 36.
    next_offset_ = chunk.body_offset + static_cast<long>(chunk.size);
    return chunk;
}

std::string RiffReader::read_body(const RiffChunk& chunk) {
    // A damaged size field may claim gigabytes: never allocate past the end of the file.
    std::fseek(file_, 0, SEEK_END);
    // Clamped at zero for a body offset beyond the end of the file.
    long available = std::max(0L, std::ftell(file_) - chunk.body_offset);
    std::string body(std::min<long>(chunk.size, available), '\0');
    std::fseek(file_, chunk.body_offset, SEEK_SET);
    body.resize(std::fread(body.data(), 1, body.size(), file_));
    return body;
}

}  // namespace ds::sync
