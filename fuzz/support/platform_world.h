#pragma once
// A fresh ds-platform behind no socket, for the targets that feed it requests and WebSocket
// messages: its own SQLite state and data directory (a few seeded users and datasets), the real
// routes and the real request handling. Nothing it writes may land outside the data directory.
#include <filesystem>
#include <memory>
#include <string>

#include "database.h"
#include "fault_injector.h"
#include "http_types.h"
#include "platform_app.h"
#include "platform_context.h"
#include "request_log.h"
#include "router.h"

namespace ds::fuzz {

// Seeded: user "alice" (API key "alice-key", rights on everything), user "bob" (none); dataset
// "1001"/"dsa" with a released version "v1", files and samples; dataset "1002"/"dsb" on its
// working version. The service credential is "fuzz-credential".
class PlatformWorld {
public:
    PlatformWorld();
    ~PlatformWorld();
    PlatformWorld(const PlatformWorld&) = delete;
    PlatformWorld& operator=(const PlatformWorld&) = delete;

    platform::PlatformApp& app() { return *app_; }
    platform::Database& db() { return *db_; }
    const std::filesystem::path& data_dir() const { return data_dir_; }

    // A request as the server would hand it on: target parsed, from loopback, with the internal
    // credential, or for targets below /ds/external with alice's API key.
    platform::HttpRequest request(const std::string& method, const std::string& target) const;

    // Throws InvariantBroken when anything exists below the world's own directory except the data
    // directory and what lies inside it: a path that escaped it ("..", a link followed out).
    void expect_contained() const;

    // Closes the world's state and throws InvariantBroken when a descriptor or a thread opened
    // while it ran is still there: in a server running for weeks each one would add up.
    void expect_released();

private:
    // Replaces the world below root_ with a copy of the seeded data directory.
    void copy_world(const std::filesystem::path& seeded) const;
    std::size_t descriptors_at_start_ = 0;
    std::size_t threads_at_start_ = 0;
    std::filesystem::path root_;  // scratch/platform; the data directory sits a few levels down
    std::filesystem::path data_dir_;
    std::unique_ptr<platform::Database> db_;
    std::unique_ptr<platform::RequestLog> log_;
    platform::FaultInjector faults_;
    platform::VersionListings listings_;
    std::unique_ptr<platform::PlatformContext> ctx_;
    platform::Router router_;
    std::unique_ptr<platform::PlatformApp> app_;
};

}  // namespace ds::fuzz
