// The platform's file-transfer endpoint over an arbitrary connection: the first line is the
// query of the upgrade, every further line a message ("b:" for file bytes). Whatever arrives,
// it answers or closes, writes only below the data directory, and a file takes its name in
// raws/ only with the size and md5 it was announced with.
#include <cctype>
#include <filesystem>

#include "dataset_store.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/platform_world.h"
#include "fuzz/support/websocket_drive.h"
#include "util/md5.h"

namespace ds::fuzz {

int fuzz_platform_ws_file_push(const uint8_t* data, size_t size) {
    const auto [query, rest] = split_once(as_text(data, size), '\n');
    PlatformWorld world;
    drive_websocket(world, "/ds/management/version/file/push?" + std::string(query), split_messages(rest));
    // Every raw file of the working version is whole: its bytes have the recorded md5.
    const auto storage = world.data_dir() / "storage";
    for (const auto& row :
         world.db().query("SELECT name, md5, size FROM raw_data WHERE version = ?1", {platform::kTempVersion})) {
        std::filesystem::path file = storage / "dsa" / "raws" / row["name"].get<std::string>();
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec)) continue;  // registered from an earlier file of that name
        std::string md5 = row["md5"].get<std::string>();
        for (auto& c : md5) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        expect(util::get_file_md5(file) == md5, "a raw file whose bytes differ from its md5: " + file.string());
    }
    world.expect_released();
    return 0;
}

}  // namespace ds::fuzz
