/*
 * Tests how mount points are read from a mount table and how a path is judged to be mounted. The
 * table is a literal and the mount lists are passed in, so the outcome does not depend on the
 * machine's own mounts; only directories and a link are created for real.
 */
#include "workspace/mount_table.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace ds::workspace {
namespace {

TEST(MountTable, ParsesPointsAndLeavesOutKernelTrees) {
    const char* table =
        "proc /proc proc rw 0 0\n"
        "/dev/vda / ext4 rw 0 0\n"
        "tmpfs /run/lock tmpfs rw 0 0\n"
        "devpts /dev/pts devpts rw 0 0\n"
        "server:/export /mnt/shared\\040store nfs rw 0 0\n"
        "cgroup /sys/fs/cgroup cgroup rw 0 0\n"
        "\n";
    // The table writes a blank as octal \040, which must be decoded.
    EXPECT_EQ(parse_mount_points(table), (std::vector<std::string>{"/", "/mnt/shared store"}));
}

TEST(MountTable, MissingPathCountsByItsNearestExistingAncestor) {
    // Canonical, because results are compared with resolved paths and the temporary directory may
    // itself be reached through a link.
    fs::path base = fs::canonical(fs::temp_directory_path()) / ("ws_mount_" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base / "share/data");
    fs::create_symlink(base / "share", base / "link");
    const std::string share = (base / "share").string();
    const std::vector<std::string> mounted{"/", share};
    const std::vector<std::string> root_only{"/"};

    EXPECT_TRUE(is_mounted_among((base / "share/data").string(), root_only));        // exists
    EXPECT_TRUE(is_mounted_among((base / "share/data/no/such").string(), mounted));  // below a mount
    EXPECT_TRUE(is_mounted_among((base / "link/no/such").string(), mounted));        // links resolved
    EXPECT_FALSE(is_mounted_among((base / "share/no/such").string(), root_only));    // root fs only
    // The listed mount sharex/y is a sibling of sharex/no, not an ancestor.
    EXPECT_FALSE(is_mounted_among((base / "sharex/no").string(), {share + "x/y"}));
    EXPECT_FALSE(is_mounted_among("/no_such_top_dir/a", mounted));
    EXPECT_FALSE(is_mounted_among("", mounted));
    EXPECT_EQ(resolve_parent_path((base / "link/no/such").string()), share);
    // When only the root exists above it, the path comes back unchanged.
    EXPECT_EQ(resolve_parent_path("/no_such_top_dir/a"), "/no_such_top_dir/a");
    fs::remove_all(base);
}

}  // namespace
}  // namespace ds::workspace
