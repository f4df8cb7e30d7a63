#include "fuzz/support/platform_world.h"

#include <cctype>
#include <chrono>
#include <thread>

#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/scratch_dir.h"
#include "routes.h"
#include "seed.h"
#include "state_schema.h"

namespace ds::fuzz {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCredential = "fuzz-credential";

// Small on purpose: every input starts from it.
constexpr const char* kSeed = R"({
  "settings": {"idc": "d000"},
  "groups": [{"name": "grp", "permissions": ["phy_version_push", "phy_ds_clone", "phy_version_list"]}],
  "users": [
    {"name": "alice", "apikey": "alice-key", "defaultGroup": "grp", "groups": ["grp"]},
    {"name": "bob", "apikey": "bob-key", "defaultGroup": "", "groups": []}
  ],
  "logicTaskTypes": ["asr"],
  "datasets": [
    {"dsId": "1001", "dsName": "dsa", "creator": "alice", "owner": "alice", "domain": "grp",
     "versions": ["v1"],
     "rawData": {"v1": [{"name": "a.wav", "md5": "5d41402abc4b2a76b9719d911017c592", "size": 5}]},
     "samples": {"v1": [{"sample_id": "s1", "name": "a.wav", "annotation": {"default": {"text": "hi"}}}]},
     "sampleIds": ["s1"],
     "files": {"raws/a.wav": "hello", "extras/v1/e.txt": {"size": 10},
               "sample_files/v1/sample.jsonl": "{\"sample_id\": \"s1\"}\n"}},
    {"dsId": "1002", "dsName": "dsb", "creator": "alice", "owner": "alice", "domain": "grp",
     "versions": ["v1", "TEMP_VERSION"], "sampleIds": ["s2"]}
  ]
})";

// Where every world's data directory sits: three levels down, so a name climbing out of
// it lands where it is seen.
std::size_t entries_in(const char* dir) {
    std::size_t count = 0;
    for (auto it = fs::directory_iterator(dir); it != fs::directory_iterator(); ++it) ++count;
    return count;
}

fs::path world_root() { return fs::path(scratch_dir()) / "platform"; }
fs::path world_data_dir() { return world_root() / "a" / "b" / "data"; }

// The seeded data directory, made once per process; each world starts from a copy of it, which
// is much faster than creating and seeding the state again. The state records absolute storage
// paths, so it is seeded where the worlds live and copied back there: a copy elsewhere would
// leave them pointing at the template, and inputs would write into it and reach later inputs.
const fs::path& seeded_template() {
    static const fs::path dir = [] {
        const fs::path data = world_data_dir();
        fs::remove_all(world_root());
        fs::create_directories(data / "storage");
        {
            platform::Database db(data / "platform.db");
            platform::create_schema(db);
            platform::RequestLog log(data / "requests.jsonl");
            platform::FaultInjector faults;
            platform::VersionListings listings;
            platform::PlatformContext ctx{db, log, faults, listings, data, data / "storage", kCredential, "d000"};
            platform::load_seed(ctx, util::Json::parse(kSeed));
        }
        const fs::path kept = fs::path(scratch_dir()) / "platform-template";
        fs::remove_all(kept);
        fs::copy(data, kept, fs::copy_options::recursive);
        return kept;
    }();
    return dir;
}

}  // namespace

// libFuzzer's once-a-second timeout alarm can interrupt the sendfile() behind fs::copy, which
// then fails with EINTR instead of going on: such a copy is started again.
void PlatformWorld::copy_world(const fs::path& seeded) const {
    for (int attempt = 1;; ++attempt) {
        fs::remove_all(root_);
        fs::create_directories(data_dir_);
        try {
            fs::copy(seeded, data_dir_, fs::copy_options::recursive);
            return;
        } catch (const fs::filesystem_error& e) {
            if (e.code() != std::errc::interrupted || attempt == 10) throw;
        }
    }
}

PlatformWorld::PlatformWorld() : root_(world_root()), data_dir_(world_data_dir()) {
    const fs::path& seeded = seeded_template();
    // A sanitizer starts a helper thread of its own with the process's first thread; one started
    // and joined here makes that happen before the count, not during a connection.
    static const bool helpers_started = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)helpers_started;
    descriptors_at_start_ = entries_in("/proc/self/fd");
    threads_at_start_ = entries_in("/proc/self/task");
    copy_world(seeded);
    db_ = std::make_unique<platform::Database>(data_dir_ / "platform.db");
    log_ = std::make_unique<platform::RequestLog>(data_dir_ / "requests.jsonl");
    ctx_ = std::make_unique<platform::PlatformContext>(platform::PlatformContext{
        *db_, *log_, faults_, listings_, data_dir_, data_dir_ / "storage", kCredential, "d000"});
    platform::add_all_routes(router_, *ctx_);
    app_ = std::make_unique<platform::PlatformApp>(*ctx_, router_);
}

PlatformWorld::~PlatformWorld() {
    app_.reset();
    ctx_.reset();
    log_.reset();
    db_.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
}

platform::HttpRequest PlatformWorld::request(const std::string& method, const std::string& target) const {
    platform::HttpRequest request;
    request.method = method;
    request.target = target;
    request.peer = "127.0.0.1";
    request.port = 18001;
    platform::parse_target(request);
    auto add_header = [&request](const std::string& name, const std::string& value) {
        std::string lower = name;
        for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        request.headers[lower] = value;
        request.header_list.emplace_back(name, value);
    };
    if (request.path.rfind("/ds/external/", 0) == 0) {
        add_header("apikey", "alice-key");
    } else {
        add_header("Authorization", kCredential);
        add_header("userName", "alice");
    }
    return request;
}

void PlatformWorld::expect_released() {
    app_.reset();
    ctx_.reset();
    log_.reset();
    db_.reset();
    // A joined thread can stay listed for a moment: the kernel wakes the joiner before it
    // removes the thread.
    auto threads = entries_in("/proc/self/task");
    for (int i = 0; i < 200 && threads > threads_at_start_; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        threads = entries_in("/proc/self/task");
    }
    expect(threads == threads_at_start_, "a thread of the platform outlived its connection");
    expect(entries_in("/proc/self/fd") == descriptors_at_start_, "a file descriptor of the platform was left open");
}

void PlatformWorld::expect_contained() const {
    const fs::path allowed[] = {root_ / "a", root_ / "a" / "b", data_dir_};
    for (auto it = fs::recursive_directory_iterator(root_); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        bool known = false;
        for (const auto& dir : allowed) known = known || path == dir;
        if (known) continue;
        auto rel = path.lexically_relative(data_dir_);
        expect(!rel.empty() && *rel.begin() != "..", "written outside the data directory: " + path.string());
        // Below the data directory nothing is followed out of it either.
        if (it->is_symlink()) it.disable_recursion_pending();
    }
}

}  // namespace ds::fuzz
