#pragma once
// A directory of the running test's own below the system's temporary directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace ds::test {

// Empty and created: named from the process and the test, whatever an earlier run left removed.
inline std::filesystem::path fresh_test_dir(const std::string& prefix) {
    auto dir =
        std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace ds::test
