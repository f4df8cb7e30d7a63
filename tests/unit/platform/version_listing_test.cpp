#include "version_listing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "support/test_dir.h"

namespace ds::platform {
namespace {

namespace fs = std::filesystem;

class VersionListingTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = test::fresh_test_dir("ds-listing");
        paths_ = storage_paths(root_, "ds");
        create_storage_tree(paths_);
    }
    void TearDown() override { fs::remove_all(root_); }

    void touch(const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    }
    std::vector<std::string> listed(VersionListings& listings) { return *listings.files(paths_, "v1"); }
    // Past the file system's timestamp step, so a change made now has a stamp of its own.
    static void next_tick() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

    fs::path root_;
    StoragePaths paths_;
};

TEST_F(VersionListingTest, RawsThenExtrasThenSampleFilesEachSorted) {
    touch(paths_.sample_files / "v1/sample.jsonl");
    touch(paths_.raws / "b/2.wav");
    touch(paths_.raws / "a.wav");
    touch(paths_.extras / "v1/x.txt");
    touch(paths_.extras / "v2/other-version.txt");
    VersionListings listings;
    EXPECT_EQ(listed(listings),
              (std::vector<std::string>{(paths_.raws / "a.wav").string(), (paths_.raws / "b/2.wav").string(),
                                        (paths_.extras / "v1/x.txt").string(),
                                        (paths_.sample_files / "v1/sample.jsonl").string()}));
    EXPECT_THROW(listings.files(paths_, "../v1"), std::invalid_argument);
}

// A kept listing is only reused while every directory it read is as it was: each change below
// must show in the next listing. With no racy window the listing is kept at once, so a missed
// change would show as a stale listing.
TEST_F(VersionListingTest, EveryChangeToTheTreeShowsInTheNextListing) {
    touch(paths_.raws / "a.wav");
    touch(paths_.raws / "deep/er/b.wav");
    next_tick();
    VersionListings listings(std::chrono::nanoseconds(0), std::chrono::nanoseconds(0));
    auto count = [&] { return listed(listings).size(); };
    ASSERT_EQ(count(), 2U);
    ASSERT_EQ(count(), 2U);  // kept and reused

    struct Change {
        const char* what;
        std::function<void()> make;
        std::size_t files_after;
    };
    std::vector<Change> changes{
        {"file added at the top", [&] { touch(paths_.raws / "c.wav"); }, 3},
        {"file added deep down", [&] { touch(paths_.raws / "deep/er/d.wav"); }, 4},
        {"file removed deep down", [&] { fs::remove(paths_.raws / "deep/er/b.wav"); }, 3},
        {"file renamed over another", [&] { fs::rename(paths_.raws / "c.wav", paths_.raws / "a.wav"); }, 2},
        {"new directory with a file", [&] { touch(paths_.raws / "new/e.wav"); }, 3},
        {"version directory created", [&] { touch(paths_.extras / "v1/x.txt"); }, 4},
        {"directory removed", [&] { fs::remove_all(paths_.raws / "deep"); }, 3},
        {"raws replaced by another directory",
         [&] {
             fs::rename(paths_.raws, root_ / "old-raws");
             touch(paths_.raws / "only.wav");
         },
         2},
    };
    for (const auto& change : changes) {
        next_tick();
        change.make();
        EXPECT_EQ(count(), change.files_after) << change.what;
        next_tick();
        EXPECT_EQ(count(), change.files_after) << change.what << ", kept";
    }
}

// Within the racy window a listing is not kept: a change in the same timestamp step still shows.
// Past it, on a file system with fine timestamps, the listing is kept at once: a clone right
// after a release does not read the tree again for every page.
TEST_F(VersionListingTest, AFreshlyChangedTreeIsReadAgainUntilItSettles) {
    VersionListings listings;
    for (int i = 0; i < 20; ++i) {
        touch(paths_.raws / (std::to_string(i) + ".wav"));
        EXPECT_EQ(listed(listings).size(), static_cast<std::size_t>(i + 1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto settled = listings.files(paths_, "v1");
    EXPECT_EQ(listings.files(paths_, "v1").get(), settled.get()) << "kept once settled";
}

}  // namespace
}  // namespace ds::platform
