/*
 * Checks on real files that a replacement appears whole or not at all. Each test works in a new
 * temporary directory, so counting its entries shows whether a temporary file was left behind.
 */
#include "util/atomic_file.h"

#include "support/text_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace ds::util {
namespace {

struct Dir {
    fs::path path;
    Dir() {
        // mkdtemp writes the final name over the X characters, so it needs a modifiable string.
        std::string tmpl = (fs::temp_directory_path() / "ds_atomic_XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    ~Dir() {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

size_t entries(const fs::path& dir) { return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {})); }

TEST(AtomicFile, ReplacesWholeAndLeavesNoTemporary) {
    Dir d;
    fs::path f = d.path / "ds_info";
    write_file_atomic(f.string(), "old");
    write_file_atomic(f.string(), "new content");
    EXPECT_EQ(test::read_text(f), "new content");
    EXPECT_EQ(entries(d.path), 1u);
    // A missing parent directory is not created; the write throws.
    EXPECT_THROW(write_file_atomic((d.path / "missing/x").string(), "x"), std::runtime_error);
}

TEST(AtomicFile, AWriterDroppedBeforeCommitLeavesTheOldFile) {
    Dir d;
    fs::path f = d.path / "list.scp";
    write_file_atomic(f.string(), "whole\n");
    {
        AtomicFileWriter w(f.string());
        w.write("half of a new ");
        EXPECT_EQ(entries(d.path), 2u);  // the temporary beside the file
        for (const auto& e : fs::directory_iterator(d.path)) {
            if (e.path() != f) {
                EXPECT_TRUE(is_atomic_temp_name(e.path().filename().string()));
            }
        }
    }
    EXPECT_EQ(test::read_text(f), "whole\n");
    EXPECT_EQ(entries(d.path), 1u);
    EXPECT_FALSE(is_atomic_temp_name("raw-data.jsonl-logic|00000000"));
}

TEST(AtomicFile, ALinkIsWrittenThroughToItsTarget) {
    Dir d;
    fs::create_directories(d.path / "shared");
    write_file_atomic((d.path / "shared/sample.jsonl").string(), "a\n");
    fs::create_symlink(d.path / "shared/sample.jsonl", d.path / "link.jsonl");
    write_file_atomic((d.path / "link.jsonl").string(), "b\n");
    // Renaming a temporary over the link's own path would have turned it into a regular file.
    EXPECT_TRUE(fs::is_symlink(d.path / "link.jsonl"));
    EXPECT_EQ(test::read_text(d.path / "shared/sample.jsonl"), "b\n");
}

}  // namespace
}  // namespace ds::util
