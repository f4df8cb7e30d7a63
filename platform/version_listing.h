#pragma once
// The names of one version's files as the file pull lists them: raws, then the version's extras
// and sample files, each sorted by path. A clone asks for them a page at a time; the names are
// kept between pages and reused while no directory of the tree has changed since it was read.
#include <chrono>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "storage_tree.h"

namespace ds::platform {

using FileNames = std::vector<std::string>;

class VersionListings {
public:
    // A directory changed this close to the moment it was looked at may change again within the
    // same timestamp: a listing holding one is not kept. How close depends on the file system's
    // timestamp step: a directory whose times are whole seconds (FAT keeps two) is held to
    // `coarse_window`, one with finer times to `fine_window`, which covers the kernel's clock
    // tick that finer times advance by.
    explicit VersionListings(std::chrono::nanoseconds coarse_window = std::chrono::seconds(2),
                             std::chrono::nanoseconds fine_window = std::chrono::milliseconds(50))
        : coarse_window_(coarse_window), fine_window_(fine_window) {}

    // Throws std::invalid_argument for a version that is no directory name.
    std::shared_ptr<const FileNames> files(const StoragePaths& paths, const std::string& version);

private:
    struct DirStamp {
        std::string path;
        bool exists = false;
        unsigned long long dev = 0, ino = 0;
        long long mtime_ns = 0, ctime_ns = 0;
    };
    struct Listing {
        std::string key;
        std::shared_ptr<const FileNames> names;
        std::vector<DirStamp> dirs;
        std::size_t bytes = 0;
    };

    static DirStamp stamp(const std::string& path);
    static bool unchanged(const Listing& listing);
    Listing read(const StoragePaths& paths, const std::string& version, std::string key) const;
    void keep(std::shared_ptr<const Listing> listing);
    void forget(const std::shared_ptr<const Listing>& listing);

    std::chrono::nanoseconds coarse_window_;
    std::chrono::nanoseconds fine_window_;
    std::mutex mu_;
    std::list<std::shared_ptr<const Listing>> kept_;  // most recent first
    std::size_t kept_bytes_ = 0;
};

}  // namespace ds::platform
