#include "sync/file_frames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace ds::sync {

namespace {

// Smallest read buffer; also what a file found empty at opening is read with.
constexpr std::size_t kMinBuffer = 64 * 1024;

}  // namespace

FileFrameReader::FileFrameReader(const std::string& path, std::uint64_t offset, std::size_t frame_size)
    : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), position_(offset), frame_size_(frame_size) {
    if (fd_ < 0) throw std::runtime_error("cannot open " + path);
    struct stat st {};
    if (::fstat(fd_, &st) == 0) {
        regular_ = S_ISREG(st.st_mode);
        size_at_open_ = static_cast<std::uint64_t>(st.st_size);
    }
}

FileFrameReader::~FileFrameReader() { ::close(fd_); }

bool FileFrameReader::next(std::string& out) {
    out.clear();
    if (at_end_) return false;
    // A small file gets a buffer one byte larger than what is left of it, not a whole frame:
    // filling 4 MiB (or 64 KiB) for each of many small files would cost more than sending them,
    // and the one spare byte shows its end without another read.
    std::uint64_t rest = size_at_open_ > position_ ? size_at_open_ - position_ : 0;
    std::size_t buffer = rest > 0 ? static_cast<std::size_t>(std::min<std::uint64_t>(rest + 1, frame_size_))
                                  : std::min(kMinBuffer, frame_size_);
    out.resize(buffer);
    std::size_t filled = 0;
    // A frame is whole up to frame_size; only the last one is shorter.
    while (filled < frame_size_) {
        if (filled == out.size()) out.resize(std::min(frame_size_, out.size() * 2));
        std::size_t asked = out.size() - filled;
        ssize_t got = ::pread(fd_, out.data() + filled, asked, static_cast<off_t>(position_));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            at_end_ = true;  // the end, or a read error: the bytes announced are then not all sent
            break;
        }
        filled += static_cast<std::size_t>(got);
        position_ += static_cast<std::uint64_t>(got);
        // A regular file reads short only at its end.
        if (regular_ && static_cast<std::size_t>(got) < asked) {
            at_end_ = true;
            break;
        }
    }
    out.resize(filled);
    return filled > 0;
}

}  // namespace ds::sync
