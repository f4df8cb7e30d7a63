// Pieces of the entry run that need no process: the --pc conversion, the global options
// and the logging configuration.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/global_options.h"
#include "app/logging_setup.h"
#include "app/process_count.h"
#include "core/debug.h"
#include "core/ds_error.h"
#include "core/site_config.h"

namespace ds {
namespace {

// Conversion follows Python's int() on text: surrounding blanks, a plus sign and leading zeros are
// accepted, so " 7 " and "007" both give 7. No lower bound is applied here, since "-1" comes back
// as -1.
TEST(ProcessCount, AcceptsWholeNumbersOnly) {
    struct Case {
        const char* text;
        int value;
    } good[] = {{"4", 4}, {" 7 ", 7}, {"+2", 2}, {"-1", -1}, {"007", 7}};
    for (const auto& c : good) EXPECT_EQ(parse_process_count(c.text), c.value) << c.text;
    // "99999999999" is all digits but too large for a 32-bit int, and it is refused with the same
    // message as text that is no number.
    for (const char* bad : {"x", "4.0", "", " ", "1e3", "99999999999", "4 4"}) {
        try {
            parse_process_count(bad);
            ADD_FAILURE() << bad;
        } catch (const DsError& e) {
            // The message quotes the input untouched, so a single blank shows up as ' ' with the
            // blank kept.
            EXPECT_EQ(std::string(e.what()), std::string("invalid literal for int() with base 10: '") + bad + "'");
        }
    }
}

// DS_IDC stays "d4" through all blocks, so "st" in the first one can come only from the option.
// The variables belong to the whole process and are unset at the end, or later tests would see
// them.
TEST(GlobalOptions, TargetCentreWinsOverTheSetting) {
    ::setenv("DS_IDC", "d4", 1);
    ::setenv("DS_SITE_ENV_FILE", "/nonexistent/site-env", 1);
    ::setenv("DS_SITE_ENV_FILE_ALT", "/nonexistent/site-env-alt", 1);
    {
        ScopedSiteConfig scope(SiteConfig{});
        cli::ParsedArgs parsed;
        parsed.values = {{"debug", false}, {"target_idc", "st"}};
        apply_global_options(parsed);
        EXPECT_EQ(site_config().IDC, "st");
        EXPECT_FALSE(site_config().CACHE.count("DS_IDC"));  // not even looked up
    }
    {
        ScopedSiteConfig scope(SiteConfig{});
        cli::ParsedArgs parsed;
        // A null target_idc counts as not given and falls back to DS_IDC, while pc arrives as the
        // text "5" and is stored as a number.
        parsed.values = {{"debug", false}, {"target_idc", nullptr}, {"pc", "5"}};
        apply_global_options(parsed);
        EXPECT_EQ(site_config().IDC, "d4");
        EXPECT_EQ(site_config().PC, 5);
    }
    {
        ScopedSiteConfig scope(SiteConfig{});
        int pc = site_config().PC;
        cli::ParsedArgs parsed;
        // The target_idc key is missing altogether here, which must be accepted just like null.
        parsed.values = {{"debug", false}, {"pc", ""}};
        apply_global_options(parsed);
        EXPECT_EQ(site_config().PC, pc);  // an empty value keeps the default
    }
    ::unsetenv("DS_IDC");
    ::unsetenv("DS_SITE_ENV_FILE");
    ::unsetenv("DS_SITE_ENV_FILE_ALT");
}

TEST(LoggingSetup, RequiredHandlersAreCheckedAndTheConfigIsRead) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // directory.
    auto dir = std::filesystem::temp_directory_path() / ("logging-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    struct Case {
        const char* config;
        const char* failure;  // "" : accepted
    } cases[] = {
        {R"({"handlers": {"info_file_handler": {"filename": "x"}}})", "'error_file_handler'"},
        {R"({"handlers": {"error_file_handler": {"filename": "x"}}})", "'info_file_handler'"},
        {R"({"version": 1})", "'handlers'"},
        {R"({"handlers": {"error_file_handler": {"class": "logging.StreamHandler"},
                          "info_file_handler": {"class": "logging.StreamHandler"}}})",
         ""},
    };
    for (const auto& c : cases) {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before setup_logging reads it.
        std::ofstream(dir / "logging.json") << c.config;
        if (*c.failure == 0) {
            EXPECT_NO_THROW(setup_logging(dir)) << c.config;
            continue;
        }
        try {
            setup_logging(dir);
            ADD_FAILURE() << c.config;
        } catch (const DsError& e) {
            // The whole message is the missing key in single quotes.
            EXPECT_STREQ(e.what(), c.failure);
        }
    }
    std::ofstream(dir / "logging.json") << "{not json";
    EXPECT_THROW(setup_logging(dir), DsError);
    std::filesystem::remove_all(dir);
    // The directory itself is gone by now, not just the file in it.
    EXPECT_NO_THROW(setup_logging(dir));  // no file: the built-in default
}

}  // namespace
}  // namespace ds
