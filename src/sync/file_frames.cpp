#include "sync/file_frames.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace ds::sync {

namespace {

// Smallest read buffer; also what a file found empty at opening is read with.
constexpr std::size_t kMinBuffer = 64 * 1024;

}  // namespace

FileFrameReader::FileFrameReader(const std::string& path, std::uint64_t offset, std::size_t frame_size)
    : in_(path, std::ios::binary), frame_size_(frame_size) {
    if (!in_) throw std::runtime_error("cannot open " + path);
    in_.seekg(static_cast<std::streamoff>(offset));
    // A small file gets a buffer of its own size, not a whole frame: filling 4 MiB for each of
    // many small files would cost more than sending them.
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(path, ec);
    std::uintmax_t rest = !ec && size > offset ? size - offset : 0;
    buffer_size_ = std::min<std::uintmax_t>(frame_size_, std::max<std::uintmax_t>(rest, kMinBuffer));
}

bool FileFrameReader::next(std::string& out) {
    if (!in_) return false;
    out.resize(std::min(buffer_size_, frame_size_));
    std::size_t filled = 0;
    // A frame is whole up to frame_size; only the last one is shorter.
    while (filled < frame_size_ && in_) {
        if (filled == out.size()) out.resize(std::min(frame_size_, out.size() * 2));
        in_.read(out.data() + filled, static_cast<std::streamsize>(out.size() - filled));
        filled += static_cast<std::size_t>(in_.gcount());
    }
    out.resize(filled);
    return filled > 0;
}

}  // namespace ds::sync
