// The platform's batch-update endpoint over an arbitrary connection: the first line is the
// query of the upgrade, every further line a message. It records annotations only for samples
// of the datasets the caller may write, and only for datasets not on their working version.
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/platform_world.h"
#include "fuzz/support/websocket_drive.h"

namespace ds::fuzz {

int fuzz_platform_ws_batch_update(const uint8_t* data, size_t size) {
    const auto [query, rest] = split_once(as_text(data, size), '\n');
    PlatformWorld world;
    drive_websocket(world, "/ds/management/batchUpdate?" + std::string(query), split_messages(rest));
    for (const auto& row : world.db().query("SELECT ds_id, sample_id FROM batch_update_values")) {
        expect(row["ds_id"] == "1001", "an update recorded for a dataset that may not take one");
        auto owner = world.db().query_one("SELECT ds_id FROM sample_sources WHERE sample_id = ?1", {row["sample_id"]});
        expect(!owner.is_null() && owner["ds_id"] == row["ds_id"], "an update recorded for a foreign sample");
    }
    world.expect_released();
    return 0;
}

}  // namespace ds::fuzz
