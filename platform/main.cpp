// ds-platform: the bundled platform that ds talks to over loopback.
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "dataset_store.h"
#include "http_server.h"
#include "platform_app.h"
#include "platform_options.h"
#include "routes.h"
#include "seed.h"
#include "state_schema.h"
#include "util/heap_reuse.h"

using namespace ds::platform;

namespace {

// Parses with exceptions off, so bad JSON comes back as a discarded value; either failure reaches
// main as a runtime_error that names the path.
Json read_seed(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read seed file " + path);
    Json seed = Json::parse(in, nullptr, false);
    if (seed.is_discarded()) throw std::runtime_error("seed file is not JSON: " + path);
    return seed;
}

// Strings are stored bare and other values as their JSON text, so "d000" is kept without its
// quotes and a boolean becomes the text true or false.
void store_settings(Database& db, const Json& settings) {
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        if (it.key() == "serviceAuthorization") continue;  // a secret: kept in memory only
        std::string value = it.value().is_string() ? it.value().get<std::string>() : it.value().dump();
        db.exec("INSERT OR REPLACE INTO settings(key, value) VALUES(?1, ?2)", {it.key(), value});
    }
}

int run(const PlatformOptions& options) {
    // A pull queues up to about 12 MiB of frames ahead of the socket and frees them as they go
    // out: kept, they are not faulted in again for the next ones. Above the 4 MiB chunks.
    ds::util::keep_freed_memory_for_reuse(8U << 20, 16U << 20);
    std::filesystem::path data = options.data_dir;
    std::filesystem::create_directories(data / "storage");
    Database db(data / "platform.db");
    create_schema(db);
    RequestLog log(data / "requests.jsonl");
    FaultInjector faults;
    VersionListings listings;
    // ctx holds references to db, log, faults and listings, so they are declared before it; the
    // app and server come later and are destroyed first.
    PlatformContext ctx{
        db, log,   faults, listings, std::filesystem::absolute(data), std::filesystem::absolute(data / "storage"),
        "", "d000"};

    // The seed is read on every start, even when its rows are already loaded, because
    // serviceAuthorization is not stored in the database and has to be taken from here again. An
    // unreadable seed file therefore stops later starts too.
    Json seed = options.seed_file.empty() ? Json::object() : read_seed(options.seed_file);
    Json settings = seed.value("settings", Json::object());
    bool seeded = !db.query_one("SELECT value FROM settings WHERE key = 'seeded'").is_null();
    if (!seeded) {
        store_settings(db, settings);
        load_seed(ctx, seed);
        // Written last: if load_seed throws, the marker is absent and the next start loads the
        // seed again.
        db.exec("INSERT OR REPLACE INTO settings(key, value) VALUES('seeded', '1')");
    }
    // Read back from the database rather than the seed, so a later start without a seed file keeps
    // the value. With no such row, "d000" stays.
    Json idc = db.query_one("SELECT value FROM settings WHERE key = 'idc'");
    if (!idc.is_null()) ctx.idc = idc["value"].get<std::string>();
    const char* env_credential = std::getenv("DS_SERVICE_AUTHORIZATION");
    // An environment variable that is set but empty counts as unset and falls back to the seed.
    ctx.service_authorization =
        env_credential && *env_credential ? env_credential : settings.value("serviceAuthorization", std::string());
    if (ctx.service_authorization.empty())
        std::cerr << "ds-platform: no service credential configured; internal-edition requests will be refused\n";

    Router router;
    add_all_routes(router, ctx);
    PlatformApp app(ctx, router);
    std::vector<unsigned short> ports{options.management_port, options.transfer_port};
    if (options.extra_port) ports.push_back(*options.extra_port);
    HttpServer server(app, options.listen, ports, options.threads);
    std::cout << "ds-platform listening on " << options.listen << " ports";
    for (auto p : ports) std::cout << ' ' << p;
    std::cout << ", data in " << ctx.data_dir.string() << std::endl;
    server.run();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Help is looked for before parsing, so it works without the required --data.
    for (const auto& a : args)
        if (a == "-h" || a == "--help") {
            std::cout << kPlatformUsage;
            return 0;
        }
    std::string error;
    auto options = parse_platform_options(args, error);
    // Usage errors exit with 2, exceptions while starting or running with 1.
    if (!options) {
        std::cerr << "ds-platform: " << error << "\n" << kPlatformUsage;
        return 2;
    }
    try {
        return run(*options);
    } catch (const std::exception& e) {
        std::cerr << "ds-platform: " << e.what() << "\n";
        return 1;
    }
}
