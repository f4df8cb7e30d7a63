/*
 * Checks where settings come from: the primary site file, else the alternate, then the process
 * environment, with the result cached. Whether a site file exists also decides if the machine
 * counts as external. The fixture points both file paths into a fresh directory where neither
 * exists, so each test writes just the files it needs, and ScopedEnv undoes the changes to process
 * variables.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/ds_error.h"
#include "core/site_config.h"
#include "service/environment.h"
#include "service/site_env_file.h"
#include "support/test_dir.h"

namespace ds::service {
namespace {

namespace fs = std::filesystem;

// Sets process variables for one test and puts them back afterwards.
class ScopedEnv {
public:
    void set(const std::string& name, const char* value) {
        // The std:: is needed: a plain getenv in this namespace is the service's own lookup, which
        // reads site files and caches.
        const char* old = std::getenv(name.c_str());
        // The old value is copied before the change, since setenv may invalidate the pointer. A
        // null value passed in removes the variable.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) ::setenv(name.c_str(), value, 1);
        else ::unsetenv(name.c_str());
    }
    ~ScopedEnv() {
        // Restores in reverse because a name can be set twice. DS_OTHER_SETTING below is first
        // removed and then set to "late"; going backwards, the value from before the test is put
        // back last.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else ::unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class SiteEnvironment : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::fresh_test_dir("ds_site_env");
        env_.set("DS_SITE_ENV_FILE", (dir_ / "primary").c_str());
        env_.set("DS_SITE_ENV_FILE_ALT", (dir_ / "alternate").c_str());
    }
    void TearDown() override { fs::remove_all(dir_); }
    void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }

    fs::path dir_;
    ScopedEnv env_;
    ScopedSiteConfig config_{SiteConfig{}};
};

TEST(SiteEnvFile, ParsesTrimmedPairs) {
    // Lines split at the first equals sign, so A gets b=c, and the line without one is skipped.
    // That leaves four keys: DS_IDC, A, the empty one and A2.
    auto table = parse_site_env(" DS_IDC = d4 \n\nno equals here\nA=b=c\r\n  =empty key\nA2=\nDS_IDC=d6\n");
    EXPECT_EQ(table.at("DS_IDC"), "d6");  // a later line wins
    EXPECT_EQ(table.at("A"), "b=c");
    EXPECT_EQ(table.at(""), "empty key");
    EXPECT_EQ(table.at("A2"), "");
    EXPECT_EQ(table.size(), 4u);
}

TEST_F(SiteEnvironment, NoSiteFileMeansExternalAndProcessEnvironment) {
    env_.set("DS_TEST_SETTING", "");
    env_.set("DS_TEST_SETTING2", "");
    env_.set("DS_OTHER_SETTING", nullptr);
    EXPECT_TRUE(is_external());
    // An empty variable gives way to a default. The second variable is needed to see the empty
    // text itself, since this one is now cached as x.
    EXPECT_EQ(getenv("DS_TEST_SETTING", "x"), "x");
    EXPECT_EQ(getenv("DS_TEST_SETTING"), "x");  // the cached result, default included
    EXPECT_EQ(getenv("DS_TEST_SETTING2"), "");
    EXPECT_EQ(getenv("DS_OTHER_SETTING"), std::nullopt);
    // Read once per run: a later change of the environment is not seen.
    env_.set("DS_OTHER_SETTING", "late");
    EXPECT_EQ(getenv("DS_OTHER_SETTING"), std::nullopt);
}

TEST_F(SiteEnvironment, SiteFileWinsOverProcessEnvironment) {
    write("primary", "DS_IDC = d4 \n");
    env_.set("DS_IDC", "st");
    // DS_ENV is not in the file, so the lookup falls through to the process for it.
    env_.set("DS_ENV", "beta");
    EXPECT_FALSE(is_external());
    EXPECT_EQ(getenv("DS_IDC"), "d4");
    EXPECT_EQ(getenv("DS_ENV"), "beta");
}

TEST_F(SiteEnvironment, AlternateFileIsReadWhenPrimaryIsMissing) {
    write("alternate", "DS_IDC=d12\n");
    write("primary_unused", "DS_IDC=d4\n");
    EXPECT_FALSE(is_external());
    EXPECT_EQ(getenv("DS_IDC"), "d12");
}

TEST_F(SiteEnvironment, PartnerDebugMachineIsExternalDespiteTheSiteFile) {
    char host[256] = {0};
    // One byte less than the zeroed buffer is offered, so the name ends in a zero even if it is
    // cut.
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    write("primary", "DS_KELMOR_DEBUG_HOST=" + std::string(host) + "\n");
    EXPECT_TRUE(is_kelmor());
    EXPECT_TRUE(is_external());
}

TEST_F(SiteEnvironment, OtherMachinesWithTheSiteFileAreInternal) {
    write("primary", "DS_KELMOR_DEBUG_HOST=not-this-machine.invalid\n");
    EXPECT_FALSE(is_kelmor());
    EXPECT_FALSE(is_external());
    write("alternate", "DS_KELMOR_DEBUG_HOST=\n");
    fs::remove(dir_ / "primary");
    EXPECT_FALSE(is_kelmor());  // only the primary file counts
}

TEST_F(SiteEnvironment, UnreadableSiteFileFailsTheLookup) {
    // A directory in the file's place exists but cannot be read, which must be reported and not
    // taken for a missing file.
    fs::create_directories(dir_ / "primary");
    try {
        getenv("DS_IDC");
        FAIL() << "no failure";
    } catch (const DsError& e) {
        EXPECT_NE(std::string(e.what()).find("Is a directory"), std::string::npos) << e.what();
    }
}

TEST_F(SiteEnvironment, ApiKeyFromHomeWithSpacesRemoved) {
    // Redirects the key lookup from the user's real home to the test directory.
    env_.set("HOME", dir_.c_str());
    try {
        get_api_key();
        FAIL() << "no failure";
    } catch (const DsError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "未找到apikey，请确认是否已经配置。配置路径:" + (dir_ / ".KOVA/ds.cfg").string());
    }
    fs::create_directories(dir_ / ".KOVA");
    // The first apikey line wins, unlike in the site file, and blanks inside the key are dropped.
    // The failed call above must not be remembered.
    write(".KOVA/ds.cfg", "user = x\nnot a pair\n apikey = ab cd \napikey=second\n");
    EXPECT_EQ(get_api_key(), "abcd");
}

}  // namespace
}  // namespace ds::service
