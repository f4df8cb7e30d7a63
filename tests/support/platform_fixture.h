#pragma once
// End-to-end test fixture: a private ds-platform on its own loopback address, and the
// environment that makes build/ds talk to it (temp HOME, work directory, site file).
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "util/json_writer.h"

namespace ds::test {

namespace fs = std::filesystem;

struct RunResult {
    int status = -1;  // exit status; 128 + signal when killed
    std::string out;
    std::string err;
};

enum class Edition { Internal, External };

// Runs build/ds with a private HOME and work directory and no site file: for tests that
// need no platform.
class ClientRun {
public:
    ClientRun();
    virtual ~ClientRun();
    ClientRun(const ClientRun&) = delete;
    ClientRun& operator=(const ClientRun&) = delete;

    // extra_env entries override the fixture's environment; cwd defaults to work_dir().
    RunResult run_ds(std::vector<std::string> args, std::map<std::string, std::string> extra_env = {},
                     fs::path cwd = {}) const;

    const fs::path& root() const { return root_; }  // temp directory holding everything below
    const fs::path& home() const { return home_; }
    const fs::path& work_dir() const { return work_; }
    // The process environment every run starts from (DS_* of the test process are not inherited).
    std::map<std::string, std::string>& env() { return env_; }
    // Time-out of one run in seconds (the process is killed after it).
    int timeout_seconds = 120;

protected:
    fs::path root_;
    fs::path home_;
    fs::path work_;
    std::map<std::string, std::string> env_;
};

class PlatformFixture : public ClientRun {
public:
    explicit PlatformFixture(util::Json seed = default_seed(), Edition edition = Edition::Internal);
    ~PlatformFixture() override;

    // The sample seed of platform/seeds/demo.json with the test process's login name as the
    // main user (member of group "speech", which holds every permission).
    static util::Json default_seed();
    // The login name the client will report.
    static std::string login_name();

    // Every logged request and WebSocket frame, in order.
    std::vector<util::Json> request_log() const;
    // Logged HTTP requests whose path (with query) contains `fragment`.
    std::vector<util::Json> requests_to(const std::string& fragment) const;
    // Rows of a read-only query on the platform's SQLite state.
    util::Json query(const std::string& sql, const util::Json& params = util::Json::array()) const;
    // Adds a fault: {route, count, method, status, body, delay_ms, drop, close_reason,
    // close_after_frames, drop_after_bytes, ws_quiet_close_at_frame, ws_cut_at_frame,
    // ws_reply_at_frame, ws_reply_text}. clear_faults() removes all.
    void inject_fault(const util::Json& fault) const;
    void clear_faults() const;

    const std::string& host() const { return host_; }  // 127.a.b.c
    unsigned short extra_port() const { return extra_port_; }
    std::string management_url() const;  // http://host:18001/ds/management (or /ds/external)
    const fs::path& data_dir() const { return data_; }
    fs::path storage_root() const { return data_ / "storage"; }
    const fs::path& site_file() const { return site_file_; }
    Edition edition() const { return edition_; }
    // The service credential (internal) and the main user's API key (external).
    const std::string& credential() const { return credential_; }
    const std::string& api_key() const { return api_key_; }
    // The running ds-platform process (for reading its /proc entries).
    int platform_pid() const { return pid_; }
    // Headers a direct test request needs to pass the platform's credential check.
    std::map<std::string, std::string> auth_headers() const;

private:
    void start_platform(const util::Json& seed);
    void stop_platform();

    Edition edition_;
    std::string host_;
    unsigned short extra_port_ = 18080;
    fs::path data_;
    fs::path site_file_;
    std::string credential_;
    std::string api_key_;
    int pid_ = -1;
};

}  // namespace ds::test
