/*
 * Checks that paths and dataset names taken from requests cannot lead outside the storage folder.
 */
#include "storage_tree.h"

#include <gtest/gtest.h>

namespace ds::platform {
namespace {

TEST(StorageTree, PathsFromRequestsStayBelowTheirBase) {
    const std::filesystem::path base = "/data/storage/ds";
    EXPECT_EQ(contained_path(base, "raws/a/b.wav"), base / "raws/a/b.wav");
    EXPECT_EQ(contained_path(base, "./raws//b.wav"), base / "raws/b.wav");
    // The base itself is refused as well, which is why "." and "raws/.." are listed.
    for (const char* bad : {"", "/etc/passwd", "../other/raws", "raws/../../x", "..", ".", "raws/.."})
        EXPECT_THROW(contained_path(base, bad), std::invalid_argument) << bad;
}

TEST(StorageTree, DatasetNamesAreSingleDirectoryNames) {
    EXPECT_NO_THROW(storage_paths("/s", "norvane_phy_demo"));
    // Backslashes are rejected along with slashes, whatever the platform's own separator.
    for (const char* bad : {"", ".", "..", "a/b", "a\\b"})
        EXPECT_THROW(storage_paths("/s", bad), std::invalid_argument) << bad;
}

}  // namespace
}  // namespace ds::platform
