#include "sync/file_frames.h"

#include <stdexcept>

namespace ds::sync {

FileFrameReader::FileFrameReader(const std::string& path, std::uint64_t offset, std::size_t frame_size)
    : in_(path, std::ios::binary), frame_size_(frame_size) {
    if (!in_) throw std::runtime_error("cannot open " + path);
    in_.seekg(static_cast<std::streamoff>(offset));
}

bool FileFrameReader::next(std::string& out) {
    if (!in_) return false;
    out.resize(frame_size_);
    in_.read(out.data(), static_cast<std::streamsize>(frame_size_));
    out.resize(static_cast<std::size_t>(in_.gcount()));
    return !out.empty();
}

}  // namespace ds::sync
