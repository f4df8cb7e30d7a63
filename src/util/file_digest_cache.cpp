#include "util/file_digest_cache.h"

namespace ds::util {

FileDigestCache::FileDigestCache(Digest digest) : digest_(std::move(digest)) {}

std::string FileDigestCache::get(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code size_ec, time_ec;
    std::uintmax_t size = fs::file_size(path, size_ec);
    fs::file_time_type mtime = fs::last_write_time(path, time_ec);
    // What cannot be measured is not remembered: the digest function reports the failure.
    if (size_ec || time_ec) return digest_(path);
    {
        std::lock_guard lock(mu_);
        auto it = entries_.find(path);
        if (it != entries_.end() && it->second.size == size && it->second.mtime == mtime) return it->second.digest;
    }
    std::string digest = digest_(path);
    std::lock_guard lock(mu_);
    entries_[path] = Entry{size, mtime, digest};
    return digest;
}

}  // namespace ds::util
