#pragma once
// Whether a path lies on the machine's mounted storage, from the mount table.
#include <string>
#include <string_view>
#include <vector>

namespace ds::workspace {

// Mount points listed in a mount table text (/proc/self/mounts layout, octal escapes
// decoded), leaving out those beginning with /proc, /sys, /dev or /run.
std::vector<std::string> parse_mount_points(std::string_view table);

// The real path of the nearest existing directory on the way from path up to the root,
// the root excluded; the absolute path itself when none exists.
std::string resolve_parent_path(const std::string& path);

// True when path exists, or when its nearest existing ancestor is at or below one of the
// mount points. Empty paths and any error give false.
bool is_mounted_among(const std::string& path, const std::vector<std::string>& mount_points);

// is_mounted_among with the machine's mount table.
bool is_mounted(const std::string& path);

}  // namespace ds::workspace
