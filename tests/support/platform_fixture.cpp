/*
 * Builds a throwaway world for an end-to-end test: a temp directory, a hand-made environment for
 * the client and, when needed, a ds-platform child process. ClientRun makes the directories and
 * the environment that run_ds passes on; PlatformFixture then writes the seed, starts the server,
 * waits for its health check and adds the settings that point the client at it. The direct helpers
 * reach the same server over HTTP, or read its request log and database from the data directory.
 * Teardown runs the other way: the server stops first, then the base class removes the directory.
 */
#include "support/platform_fixture.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "database.h"
#include "support/http_client.h"
#include "support/process_runner.h"
#include "support/text_files.h"

namespace ds::test {
namespace {

constexpr unsigned short kManagementPort = 18001;

std::string random_bytes(std::size_t n) {
    std::string out(n, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1)
        throw std::runtime_error("RAND_bytes failed");
    return out;
}

// A Base64 text of 172 characters, the form of the real service credential.
std::string make_credential() {
    // 129 bytes are 43 groups of three, so the text is 4 * 43 = 172 characters with no '='
    // padding. The buffer has one byte more for the NUL that EVP_EncodeBlock writes, and the
    // resize to its returned length drops it.
    std::string raw = random_bytes(129);
    std::string out(4 * ((raw.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(raw.data()), static_cast<int>(raw.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Two hex digits per random byte, 32 in all: 0xa7 becomes "a7". The loop variable is unsigned so
// that c >> 4 stays within 0 to 15 as an index.
std::string make_api_key() {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : random_bytes(16)) {
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
    return out;
}

// 127.a.b.c from the pid and a per-process counter, so concurrent test processes never share
// an address and successive fixtures of one process do not reuse one either.
std::string private_loopback() {
    static std::atomic<unsigned> counter{0};
    unsigned pid = static_cast<unsigned>(getpid());
    // The second octet lies between 2 and 193, which keeps clear of 127.0.x.x and 127.1.x.x. Pid
    // 70000 with the counter at 0 gives 2 + 1 * 3 + 0 = 5, then 17 and 112: 127.5.17.112.
    unsigned a = 2 + ((pid >> 16) & 63U) * 3 + (counter++ % 3);
    return "127." + std::to_string(a) + "." + std::to_string((pid >> 8) & 255U) + "." + std::to_string(pid & 255U);
}

fs::path make_temp_root() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ds-e2e-XXXXXX";
    // mkdtemp overwrites the X characters in place, so pattern holds the real directory name
    // afterwards. An empty TMPDIR counts as unset.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Walks arrays and objects recursively and rewrites string values in place; object keys stay as
// they are. The 7 is the length of "{login}".
void replace_login(util::Json& value, const std::string& login) {
    if (value.is_string()) {
        std::string s = value.get<std::string>();
        for (auto pos = s.find("{login}"); pos != std::string::npos; pos = s.find("{login}")) s.replace(pos, 7, login);
        value = s;
    } else if (value.is_structured()) {
        for (auto& item : value) replace_login(item, login);
    }
}

}  // namespace

// The members are initialised in the order of their declaration, so root_ must stay declared
// before home_ and work_, which are built from it.
ClientRun::ClientRun() : root_(make_temp_root()), home_(root_ / "home"), work_(root_ / "work") {
    fs::create_directories(home_);
    fs::create_directories(work_);
    // The environment starts empty and takes over only these names, so settings of the developer's
    // shell cannot change a test's result. The sanitizer options pass through so that instrumented
    // binaries behave as configured.
    for (const char* keep : {"PATH", "LANG", "LC_ALL", "TZ", "TMPDIR", "ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
        if (const char* v = std::getenv(keep)) env_[keep] = v;
    if (!env_.count("PATH")) env_["PATH"] = "/usr/local/bin:/usr/bin:/bin";
    if (!env_.count("LANG")) env_["LANG"] = "C.UTF-8";
    env_["HOME"] = home_.string();
    env_["USER"] = env_["LOGNAME"] = PlatformFixture::login_name();
    // Both variables name paths in the new root that this constructor does not create;
    // PlatformFixture points the first at a real file for the internal edition.
    env_["DS_SITE_ENV_FILE"] = (root_ / "no-site-env").string();
    env_["DS_SITE_ENV_FILE_ALT"] = (root_ / "no-site-env-alt").string();
}

ClientRun::~ClientRun() {
    if (!std::getenv("DS_KEEP_TEST_DIRS")) {
        // The error_code overload reports a failed removal through ec, since an exception leaving
        // a destructor would end the test process. Setting DS_KEEP_TEST_DIRS to any value, even an
        // empty one, keeps the directory.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
}

RunResult ClientRun::run_ds(std::vector<std::string> args, std::map<std::string, std::string> extra_env,
                            fs::path cwd) const {
    // Works on a copy, so extra_env affects this run alone.
    auto env = env_;
    for (auto& [k, v] : extra_env) env[k] = v;
    auto r = run_process(DS_BINARY, args, env, cwd.empty() ? work_ : cwd, timeout_seconds);
    // The note makes a time-out visible in assertions on stderr, where the status alone would look
    // like any other SIGKILL (128 + 9 = 137).
    if (r.timed_out) r.err += "\n[test fixture: ds was killed after " + std::to_string(timeout_seconds) + " s]";
    return RunResult{r.status, std::move(r.out), std::move(r.err)};
}

std::string PlatformFixture::login_name() {
    // Uses the effective user id and copies the name at once, because getpwuid returns storage
    // that a later call may overwrite.
    if (const passwd* pw = getpwuid(geteuid())) return pw->pw_name;
    const char* user = std::getenv("USER");
    return user ? user : "root";
}

util::Json PlatformFixture::default_seed() {
    std::ifstream in(std::string(DS_SOURCE_DIR) + "/platform/seeds/demo.json");
    util::Json seed = util::Json::parse(in);
    replace_login(seed, login_name());
    return seed;
}

PlatformFixture::PlatformFixture(util::Json seed, Edition edition)
    : edition_(edition), host_(private_loopback()), data_(root_ / "platform"), credential_(make_credential()) {
    // The main user gets a fresh API key, so no key of the sample seed is ever trusted here.
    api_key_ = make_api_key();
    // The key has to be in the seed before start_platform, which writes the seed to the file the
    // server is started with. Only the user whose name equals login_name() gets it.
    if (seed.contains("users"))
        for (auto& u : seed["users"])
            if (u.value("name", std::string()) == login_name()) u["apikey"] = api_key_;
    start_platform(seed);
    // The internal edition is configured through a site file holding the service credential, the
    // external one through environment variables and an API key file in the private HOME. The base
    // class has already set DS_SITE_ENV_FILE, so the internal branch replaces that value.
    if (edition == Edition::Internal) {
        site_file_ = root_ / "site.env";
        write_file(site_file_, "DS_IDC=d000\nDS_HOST_LOCAL=" + host_ + "\nDS_HOST_TEST=" + host_ + ":" +
                                   std::to_string(extra_port_) + "\nDS_SERVICE_AUTHORIZATION=" + credential_ + "\n");
        env_["DS_SITE_ENV_FILE"] = site_file_.string();
    } else {
        env_["DS_IDC"] = "d0";
        env_["DS_HOST_LOCAL"] = host_;
        write_file(home_ / ".KOVA" / "ds.cfg", "apikey=" + api_key_ + "\n");
    }
}

PlatformFixture::~PlatformFixture() { stop_platform(); }

// Returns once the health check answers 200 and throws otherwise. It runs inside the constructor,
// where a throw means ~PlatformFixture will not run, so each failure path after the launch has to
// leave no child behind by itself.
void PlatformFixture::start_platform(const util::Json& seed) {
    fs::create_directories(data_);
    write_file(root_ / "seed.json", seed.dump(2));
    // The server gets a small environment of its own instead of env_, so the client's HOME and
    // site file settings do not reach it.
    std::map<std::string, std::string> env{{"PATH", env_["PATH"]}, {"DS_SERVICE_AUTHORIZATION", credential_}};
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
        if (const char* v = std::getenv(keep)) env[keep] = v;
    pid_ = start_process(DS_PLATFORM_BINARY,
                         {"--listen", host_, "--data", data_.string(), "--seed", (root_ / "seed.json").string(),
                          "--extra-port", std::to_string(extra_port_), "--threads", "4"},
                         env, root_ / "platform.log");
    const std::string probe = "http://" + host_ + ":" + std::to_string(kManagementPort) + "/common/healthz";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!process_running(pid_)) {
            // process_running has already reaped the child, so the pid may be reused by the system
            // and must not be signalled later.
            pid_ = -1;
            throw std::runtime_error("ds-platform exited at start: " + read_text(root_ / "platform.log"));
        }
        // While the server is not yet listening, http_call returns status 0 and the loop tries
        // again after 50 ms. The one-second limit keeps a single stuck probe from using up the 30
        // seconds.
        if (http_call("GET", probe, {}, "", 1000).status == 200) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    stop_platform();
    throw std::runtime_error("ds-platform did not answer on " + probe + ": " + read_text(root_ / "platform.log"));
}

// Resetting pid_ makes a second call harmless, as stop_process ignores values of 0 and below.
void PlatformFixture::stop_platform() {
    stop_process(pid_);
    pid_ = -1;
}

std::string PlatformFixture::management_url() const {
    return "http://" + host_ + ":" + std::to_string(kManagementPort) +
           (edition_ == Edition::External ? "/ds/external" : "/ds/management");
}

// The external edition identifies the user by the API key alone; the internal one sends the shared
// service credential and names the user separately.
std::map<std::string, std::string> PlatformFixture::auth_headers() const {
    if (edition_ == Edition::External) return {{"apikey", api_key_}, {"Content-Type", "application/json"}};
    return {{"Authorization", credential_}, {"Content-Type", "application/json"}, {"userName", login_name()}};
}

// Reads the log afresh on each call, so entries logged since the last call show up. A log that
// does not exist yet gives an empty result.
std::vector<util::Json> PlatformFixture::request_log() const {
    std::vector<util::Json> out;
    std::ifstream in(data_ / "requests.jsonl");
    std::string line;
    while (std::getline(in, line)) {
        // With exceptions turned off, a line that is not complete JSON, such as one caught half
        // written, yields a discarded value and is skipped.
        auto entry = util::Json::parse(line, nullptr, false);
        if (!entry.is_discarded()) out.push_back(std::move(entry));
    }
    return out;
}

std::vector<util::Json> PlatformFixture::requests_to(const std::string& fragment) const {
    std::vector<util::Json> out;
    // A missing kind or path reads as an empty string, so entries of another kind drop out without
    // an error. An empty fragment matches every HTTP entry.
    for (auto& e : request_log())
        if (e.value("kind", std::string()) == "http" &&
            e.value("path", std::string()).find(fragment) != std::string::npos)
            out.push_back(e);
    return out;
}

util::Json PlatformFixture::query(const std::string& sql, const util::Json& params) const {
    platform::Database db(data_ / "platform.db", true);
    return db.query(sql, params);
}

void PlatformFixture::inject_fault(const util::Json& fault) const {
    auto reply =
        http_call("POST", "http://" + host_ + ":" + std::to_string(kManagementPort) + "/__fault", {}, fault.dump());
    // One of the two texts is usually empty: body explains a refusal by the server, error a
    // failure to reach it.
    if (reply.status != 200) throw std::runtime_error("fault injection refused: " + reply.body + reply.error);
}

void PlatformFixture::clear_faults() const {
    http_call("DELETE", "http://" + host_ + ":" + std::to_string(kManagementPort) + "/__fault");
}

}  // namespace ds::test
