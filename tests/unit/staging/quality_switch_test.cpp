/*
 * Checks how the quality switch file is read: a missing file means on, and otherwise the first
 * line, without surrounding blanks, must be exactly the lower-case word.
 */
#include "staging/quality_switch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/text_files.h"
#include "unit/sync/audio_fixtures.h"

namespace ds::staging {
namespace {

TEST(QualitySwitch, OnlyTheWordOnOnTheFirstLineSwitchesOn) {
    const auto path = std::filesystem::temp_directory_path() / ("ds_switch_" + std::to_string(::getpid()));
    std::filesystem::remove(path);
    EXPECT_TRUE(data_quality_switch_on(path));  // missing file

    // An empty file is off although a missing one is on, and a blank first line is off even when
    // the word follows on the next.
    const std::pair<const char*, bool> cases[] = {
        {"on", true},  {" on \t\r\n", true}, {"on\noff", true}, {"off", false}, {"", false},
        {"ON", false}, {"onx", false},       {"\non", false},   {"o n", false},
    };
    for (const auto& [content, on] : cases) {
        fixtures::write_bytes(path, content);
        EXPECT_EQ(data_quality_switch_on(path), on) << '"' << content << '"';
    }
    write_data_quality_switch(path, "off");
    EXPECT_EQ(test::read_text(path), "off");
    EXPECT_FALSE(data_quality_switch_on(path));
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace ds::staging
