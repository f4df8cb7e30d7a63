#include <gtest/gtest.h>

#include "sync/attr_pass.h"

namespace ds::sync {
namespace {

TEST(PushAttrPassTest, ExtraFilesWithTheSameBaseNameInTheSameSecondShareTheirToken) {
    // Removal records are not probed, so the files need not exist.
    std::vector<util::Json> lines = {
        {{"path", "/a/notes.txt"}, {"event", "extra_data_rm"}, {"local_path", "/a/notes.txt"}},
        {{"path", "/b/notes.txt"}, {"event", "extra_data_rm"}, {"local_path", "/b/notes.txt"}},
        {{"path", "/b/other.txt"}, {"event", "extra_data_rm"}, {"local_path", "/b/other.txt"}},
    };
    std::vector<util::Json> out;
    for (int attempt = 0; attempt < 3; ++attempt) {  // retried only if a second boundary fell in between
        out = process_extra_data_arr(lines, "store002");
        if (out[0]["md5"] == out[1]["md5"]) break;
    }
    EXPECT_EQ(out[0]["md5"], out[1]["md5"]);
    EXPECT_EQ(out[0]["id"], out[1]["id"]);
    EXPECT_NE(out[0]["md5"], out[2]["md5"]);
    // The staged fields come first, unchanged, then md5, id and name.
    std::vector<std::string> keys;
    for (auto it = out[0].begin(); it != out[0].end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"path", "event", "local_path", "md5", "id", "name"}));
    EXPECT_EQ(out[0]["name"], "notes.txt");
}

}  // namespace
}  // namespace ds::sync
