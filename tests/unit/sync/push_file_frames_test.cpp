/*
 * Writes a patterned temporary file for each case and reads it back through FileFrameReader from a
 * given offset, comparing frame lengths and the first byte of each frame. Frames are counted from
 * the offset, so they need not line up with multiples of 4 MiB in the file.
 */
#include "sync/file_frames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace ds::sync {
namespace {

TEST(PushFileFramesTest, FramesOf4MiBFromTheUploadedOffset) {
    struct Case {
        std::size_t size;
        std::uint64_t offset;
        std::vector<std::size_t> frames;
    };
    auto path = std::filesystem::temp_directory_path() / ("ds-frames-" + std::to_string(::getpid()));
    for (const Case& c : std::vector<Case>{
             {4194304, 0, {4194304}},
             {4194305, 0, {4194304, 1}},
             {10000, 5000, {5000}},
             {10000, 10000, {}},
             {16384, 0, {16384}},
             {0, 0, {}},
             {8388608, 4194303, {4194304, 1}},
         }) {
        {
            // The inner scope closes the stream, so the bytes are flushed before the reader opens
            // the file.
            std::ofstream out(path, std::ios::binary);
            // 4194304 is not a multiple of 251, so successive full frames start with different
            // bytes: 0, then 94.
            for (std::size_t i = 0; i < c.size; ++i) out.put(static_cast<char>(i % 251));
        }
        FileFrameReader reader(path.string(), c.offset);
        std::vector<std::size_t> sizes;
        std::string frame;
        std::size_t position = c.offset;
        while (reader.next(frame)) {
            sizes.push_back(frame.size());
            EXPECT_EQ(static_cast<unsigned char>(frame[0]), position % 251);
            position += frame.size();
        }
        EXPECT_EQ(sizes, c.frames) << c.size << "@" << c.offset;
    }
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace ds::sync
