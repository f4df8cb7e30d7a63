/*
 * Answers repeated digest requests from memory while size and modification time match. The map
 * lock covers just the lookup of a slot; hashing runs under that slot's own lock, so different
 * files do not wait for each other.
 */
#include "util/file_digest_cache.h"

namespace ds::util {

FileDigestCache::FileDigestCache(Digest digest) : digest_(std::move(digest)) {}

std::string FileDigestCache::get(const std::string& path) {
    namespace fs = std::filesystem;
    // Measured before hashing: a size or time that changes meanwhile mismatches at the next call.
    std::error_code size_ec, time_ec;
    std::uintmax_t size = fs::file_size(path, size_ec);
    fs::file_time_type mtime = fs::last_write_time(path, time_ec);
    // What cannot be measured is not remembered: the digest function reports the failure.
    if (size_ec || time_ec) return digest_(path);
    std::shared_ptr<Slot> slot;
    {
        std::lock_guard lock(mu_);
        auto& entry = slots_[path];
        if (!entry) entry = std::make_shared<Slot>();
        slot = entry;
    }
    std::lock_guard lock(slot->mu);
    if (slot->known && slot->size == size && slot->mtime == mtime) return slot->digest;
    // If digest_ throws, the slot stays unknown and the next caller hashes again.
    slot->known = false;
    std::string digest = digest_(path);
    slot->known = true;
    slot->size = size;
    slot->mtime = mtime;
    slot->digest = digest;
    return digest;
}

}  // namespace ds::util
