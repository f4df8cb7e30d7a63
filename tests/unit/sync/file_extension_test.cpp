/*
 * Pins how an extension is split from a file name, once as written with its dot and once
 * lowercased without it, and how a file id is hashed.
 */
#include "sync/probe/file_extension.h"

#include <gtest/gtest.h>

#include "core/site_config.h"
#include "sync/probe/file_id.h"

namespace ds::sync {
namespace {

TEST(FileExtension, LastDotOfBaseNameLeadingDotsDoNotCount) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        // path, as written (with dot), format
        {"/d/a.WAV", ".WAV", "wav"},
        {"archive.tar.gz", ".gz", "gz"},
        {".profile", "", ""},
        {"/home/u/..hidden", "", ""},
        {"/home/u/.x.Mp3", ".Mp3", "mp3"},
        {"README", "", ""},
        {"/d.dir/file", "", ""},
        {"/d/name.", ".", ""},
        {"/d/a", "", ""},
    };
    // For "/d/name." the lone dot is the extension as written, while the format is empty.
    for (const auto& [path, with_dot, format] : cases) {
        EXPECT_EQ(split_extension(path), with_dot) << path;
        EXPECT_EQ(get_file_extension(path), format) << path;
    }
}

TEST(FileId, HashOfOrganisationStoreTypeAndChecksum) {
    // The digest below depends on this value.
    EXPECT_EQ(site_config().ORG, "norvane");
    EXPECT_EQ(get_file_id("S", "M"), "61adc869817c7100ed75731d18632ed7");  // md5 of "norvane|S|M"
}

}  // namespace
}  // namespace ds::sync
