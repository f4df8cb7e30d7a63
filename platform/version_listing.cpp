#include "version_listing.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

namespace ds::platform {
namespace {

// Names of large datasets are kept too, within a bound: a listing that does not fit is read
// again for each page, as it would be without keeping.
constexpr std::size_t kKeptBytes = 64U << 20;
constexpr std::size_t kKeptListings = 8;

long long nanoseconds(const timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; }

}  // namespace

VersionListings::DirStamp VersionListings::stamp(const std::string& path) {
    DirStamp out;
    out.path = path;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return out;
    out.exists = true;
    out.dev = st.st_dev;
    out.ino = st.st_ino;
    out.mtime_ns = nanoseconds(st.st_mtim);
    out.ctime_ns = nanoseconds(st.st_ctim);
    return out;
}

bool VersionListings::unchanged(const Listing& listing) {
    for (const auto& dir : listing.dirs) {
        DirStamp now = stamp(dir.path);
        if (now.exists != dir.exists || now.dev != dir.dev || now.ino != dir.ino || now.mtime_ns != dir.mtime_ns ||
            now.ctime_ns != dir.ctime_ns)
            return false;
    }
    return true;
}

// Each directory is stamped before its names are read, so a change made while it is read shows
// as a newer stamp next time.
VersionListings::Listing VersionListings::read(const StoragePaths& paths, const std::string& version,
                                               std::string key) const {
    Listing listing;
    listing.key = std::move(key);
    FileNames names;
    auto walk = [&](const std::filesystem::path& dir) {
        listing.dirs.push_back(stamp(dir.string()));
        if (!listing.dirs.back().exists) return;
        std::error_code ec;
        std::size_t first = names.size();
        for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            // The iterator does not descend into linked directories; only real ones are stamped.
            if (it->is_directory(ec) && !it->is_symlink(ec)) listing.dirs.push_back(stamp(it->path().string()));
            else if (it->is_regular_file(ec)) names.push_back(it->path().string());
        }
        std::sort(names.begin() + static_cast<std::ptrdiff_t>(first), names.end());
    };
    // The parents too: a version directory that appears later shows there.
    listing.dirs.push_back(stamp(paths.ds_path.string()));
    listing.dirs.push_back(stamp(paths.extras.string()));
    listing.dirs.push_back(stamp(paths.sample_files.string()));
    walk(paths.raws);
    walk(paths.extras / version);
    walk(paths.sample_files / version);
    for (const auto& name : names) listing.bytes += name.size() + sizeof(std::string);
    listing.names = std::make_shared<const FileNames>(std::move(names));
    return listing;
}

std::shared_ptr<const FileNames> VersionListings::files(const StoragePaths& paths, const std::string& version) {
    check_storage_name(version);
    std::string key = paths.ds_path.string() + '\0' + version;
    std::shared_ptr<const Listing> kept;
    {
        std::lock_guard lock(mu_);
        auto it = std::find_if(kept_.begin(), kept_.end(), [&](const auto& listing) { return listing->key == key; });
        if (it != kept_.end()) {
            kept = *it;
            kept_.splice(kept_.begin(), kept_, it);
        }
    }
    // Checked outside the lock: a tree of many directories takes a while.
    if (kept && unchanged(*kept)) return kept->names;
    if (kept) forget(kept);
    // Taken before the walk: a directory changed this close to it is not trusted to show a later
    // change in its stamp.
    auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
                   .count();
    auto listing = std::make_shared<Listing>(read(paths, version, std::move(key)));
    bool settled = std::all_of(listing->dirs.begin(), listing->dirs.end(), [&](const DirStamp& dir) {
        constexpr long long kSecond = 1000000000LL;
        bool whole_seconds = dir.mtime_ns % kSecond == 0 && dir.ctime_ns % kSecond == 0;
        auto window = whole_seconds ? coarse_window_ : fine_window_;
        return !dir.exists || std::max(dir.mtime_ns, dir.ctime_ns) < now - window.count();
    });
    if (settled && listing->bytes <= kKeptBytes) keep(listing);
    return listing->names;
}

void VersionListings::forget(const std::shared_ptr<const Listing>& listing) {
    std::lock_guard lock(mu_);
    auto it = std::find(kept_.begin(), kept_.end(), listing);
    if (it == kept_.end()) return;
    kept_bytes_ -= listing->bytes;
    kept_.erase(it);
}

void VersionListings::keep(std::shared_ptr<const Listing> listing) {
    std::lock_guard lock(mu_);
    auto same = std::find_if(kept_.begin(), kept_.end(), [&](const auto& other) { return other->key == listing->key; });
    if (same != kept_.end()) {
        kept_bytes_ -= (*same)->bytes;
        kept_.erase(same);
    }
    kept_bytes_ += listing->bytes;
    kept_.push_front(std::move(listing));
    while (!kept_.empty() && (kept_.size() > kKeptListings || kept_bytes_ > kKeptBytes)) {
        kept_bytes_ -= kept_.back()->bytes;
        kept_.pop_back();
    }
}

}  // namespace ds::platform
