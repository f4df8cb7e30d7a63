// scripts/platform: a platform for trying ds by hand that keeps its data and its credential
// across restarts, and prints the settings that point ds at it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/http_client.h"
#include "support/platform_fixture.h"
#include "support/process_runner.h"
#include "support/text_files.h"

namespace ds::test {
namespace {

// Outside the range the platform fixture draws from, so no test shares it.
std::string script_address() {
    unsigned pid = static_cast<unsigned>(getpid());
    return "127.250." + std::to_string((pid >> 8) & 255U) + "." + std::to_string(pid & 255U);
}

class ScriptPlatform {
public:
    // The box is held by reference, so it must be declared before this object and outlive it.
    // Restarts reuse the same box and address, which is what lets a second start find the first
    // one's data.
    ScriptPlatform(ClientRun& box, const std::string& address) : box_(box), address_(address) {}
    ~ScriptPlatform() { stop(); }

    // Starts the script and waits until the platform answers; returns what it printed.
    std::string start() {
        // This is a copy, so the settings added here reach only the script and not the later ds
        // runs from the same box.
        auto env = box_.env();
        env["DS_PLATFORM_LISTEN"] = address_;
        env["DS_PLATFORM_BINARY"] = DS_PLATFORM_BINARY;
        // Each start writes its own log (script-1.log, then script-2.log), so the text returned
        // after a restart cannot contain lines from the earlier run.
        fs::path log = box_.root() / ("script-" + std::to_string(++starts_) + ".log");
        pid_ = start_process(std::string(DS_SOURCE_DIR) + "/scripts/platform", {}, env, log);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Checking the process as well as the deadline means a script that exits early is reported
        // at once instead of after 30 seconds.
        while (std::chrono::steady_clock::now() < deadline && process_running(pid_)) {
            if (http_call("GET", "http://" + address_ + ":18001/common/healthz", {}, "", 1000).status == 200)
                return read_text(log);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // recorded and the caller still gets the log to show.
        ADD_FAILURE() << "scripts/platform did not come up: " << read_text(log);
        return read_text(log);
    }
    void stop() {
        // Resetting pid_ makes a repeated stop harmless, as when the destructor follows an
        // explicit call. Stop before starting again, because start overwrites pid_ and the earlier
        // process would no longer be tracked.
        if (pid_ > 0) stop_process(pid_);
        pid_ = -1;
    }

private:
    ClientRun& box_;
    std::string address_;
    int pid_ = -1;
    int starts_ = 0;
};

// The value of the "export NAME=value" line the script printed.
std::string exported(const std::string& out, const std::string& name) {
    std::string marker = "export " + name + "=";
    size_t at = out.find(marker);
    if (at == std::string::npos) return "";
    at += marker.size();
    // If the line has no newline, find gives npos and the oversized length makes substr run to the
    // end of the text.
    return out.substr(at, out.find('\n', at) - at);
}

TEST(PlatformScript, KeepsItsDataAndCredentialAcrossRestartsAndPrintsWorkingSettings) {
    ClientRun box;
    ScriptPlatform platform(box, script_address());
    const std::string first = platform.start();
    const fs::path dir = box.home() / ".local/share/ds-platform";
    const std::string site = exported(first, "DS_SITE_ENV_FILE");
    ASSERT_EQ(site, (dir / "site.env").string()) << first;

    struct stat st {};
    ASSERT_EQ(::stat(site.c_str(), &st), 0);
    // The mask drops the file type bits that stat also puts in st_mode, leaving just the
    // permissions: read and write for the owner, nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string settings = read_text(site);
    const size_t at = settings.find("DS_SERVICE_AUTHORIZATION=");
    ASSERT_NE(at, std::string::npos) << settings;
    // 25 is the length of "DS_SERVICE_AUTHORIZATION=", so the value runs from just after the
    // equals sign to the end of that line.
    const std::string credential = settings.substr(at + 25, settings.find('\n', at) - at - 25);
    EXPECT_EQ(credential.size(), 172u);
    EXPECT_EQ(first.find(credential), std::string::npos) << "the credential is never printed";
    EXPECT_EQ(read_text(dir / "seed.json").find("demo-apikey-"), std::string::npos)
        << "the sample seed's published API keys are replaced";

    std::map<std::string, std::string> env{{"DS_SITE_ENV_FILE", site}};
    RunResult version = box.run_ds({"version", "-n", "norvane_phy_public_demo"}, env);
    EXPECT_EQ(version.status, 0) << version.out << version.err;
    RunResult created = box.run_ds({"create", "-n", "trial", "-t", "logic", "--task", "asr", "--env", "dev"}, env);
    ASSERT_EQ(created.status, 0) << created.out << created.err;

    // The dataset was created before this stop, so finding it afterwards shows that the data
    // outlived the process. The env map is reused unchanged because the settings file keeps its
    // path.
    platform.stop();
    const std::string second = platform.start();
    EXPECT_EQ(exported(second, "DS_SITE_ENV_FILE"), site);
    EXPECT_EQ(read_text(site), settings) << "a restart keeps the credential";
    RunResult info = box.run_ds({"info", "-n", "norvane_logic_trial"}, env);
    EXPECT_EQ(info.status, 0) << info.out << info.err;
    EXPECT_NE(info.out.find("norvane_logic_trial"), std::string::npos) << info.out;
}

}  // namespace
}  // namespace ds::test
