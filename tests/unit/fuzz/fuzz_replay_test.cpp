// Every input kept for a fuzz target (its seed corpus and every finding fixed so far) runs
// through the target's entry function in the ordinary build: a finding stays fixed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/text_files.h"

namespace ds::fuzz {
// The target list is included twice with a different meaning of this macro: first to declare the
// entry functions, then to fill the table below. The #undef between them allows the second
// definition.
#define DS_FUZZ_TARGET(name) int fuzz_##name(const uint8_t* data, size_t size);
#include "fuzz_targets.inc"
#undef DS_FUZZ_TARGET
}  // namespace ds::fuzz

namespace {

struct FuzzTarget {
    const char* name;
    int (*entry)(const uint8_t*, size_t);
};

// Each row pairs the target's name, made by stringizing, with its function, so a target added to
// the list is replayed without a change here.
const FuzzTarget kTargets[] = {
#define DS_FUZZ_TARGET(name) {#name, &ds::fuzz::fuzz_##name},
#include "fuzz_targets.inc"
#undef DS_FUZZ_TARGET
};

// Either folder may be absent and is then skipped. Subfolders are not entered, and the order of
// the files is unspecified.
std::vector<std::filesystem::path> kept_inputs(const std::string& target) {
    std::vector<std::filesystem::path> files;
    for (const char* kind : {"corpus", "regressions"}) {
        std::filesystem::path dir = std::filesystem::path(DS_SOURCE_DIR) / "fuzz" / kind / target;
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.is_regular_file()) files.push_back(entry.path());
    }
    return files;
}

class FuzzReplay : public testing::TestWithParam<FuzzTarget> {};

TEST_P(FuzzReplay, KeptInputsRunClean) {
    const FuzzTarget& target = GetParam();
    const auto files = kept_inputs(target.name);
    // Without this check, a target whose folder is missing or misnamed would pass without running
    // anything.
    EXPECT_FALSE(files.empty()) << "no seed input for " << target.name;
    for (const auto& file : files) {
        // Names the input file in the failure message if the check below fails.
        SCOPED_TRACE(file.string());
        const std::string bytes = ds::test::read_text(file);
        EXPECT_EQ(target.entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
    }
}

// The target name becomes the test's suffix; it is valid there because it already forms part of a
// function name.
INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, testing::ValuesIn(kTargets),
                         [](const testing::TestParamInfo<FuzzTarget>& info) { return std::string(info.param.name); });

}  // namespace
