// The platform's version-push endpoint over an arbitrary connection: the first line is the
// query of the upgrade, every further line a message. It acknowledges, refuses or closes,
// never writes outside the data directory, and leaves no sample named outside raws/.
#include "dataset_store.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/platform_world.h"
#include "fuzz/support/websocket_drive.h"
#include "storage_tree.h"

namespace ds::fuzz {

int fuzz_platform_ws_version_push(const uint8_t* data, size_t size) {
    const auto [query, rest] = split_once(as_text(data, size), '\n');
    PlatformWorld world;
    drive_websocket(world, "/ds/management/version/push?" + std::string(query), split_messages(rest));
    // A release makes each working sample's name a path below raws/.
    for (const auto& row :
         world.db().query("SELECT raw_data FROM samples WHERE version = ?1", {platform::kTempVersion})) {
        auto raw = util::Json::parse(row["raw_data"].get<std::string>());
        auto name = raw.find("name");
        if (name == raw.end() || !name->is_string() || name->get<std::string>().empty()) continue;
        try {
            platform::contained_path(world.data_dir(), name->get<std::string>());
        } catch (const std::invalid_argument&) {
            expect(false, "a working sample named outside raws/: " + name->get<std::string>());
        }
    }
    world.expect_released();
    return 0;
}

}  // namespace ds::fuzz
