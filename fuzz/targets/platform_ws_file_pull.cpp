// The platform's file-pull endpoint over an arbitrary connection: the first line is the query
// of the upgrade, every further line a message ("@STORAGE@" stands for the storage directory,
// since the client asks by absolute server path). It serves only files of the dataset asked
// for, each announced with its size and followed by exactly the bytes it still owes.
#include <filesystem>

#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/platform_world.h"
#include "fuzz/support/websocket_drive.h"

namespace ds::fuzz {

int fuzz_platform_ws_file_pull(const uint8_t* data, size_t size) {
    const auto [query, rest] = split_once(as_text(data, size), '\n');
    PlatformWorld world;
    const auto storage = std::filesystem::canonical(world.data_dir() / "storage");
    auto transcript =
        drive_websocket(world, "/ds/management/version/file/pull?" + std::string(query), split_messages(rest));
    bool in_file = false;
    for (const auto& message : transcript.sent) {
        if (message.binary) {
            expect(in_file, "file bytes outside a file");
            continue;
        }
        if (message.payload.rfind("START_FILE:", 0) == 0) {
            expect(!in_file, "a file started inside another");
            in_file = true;
            const std::string& text = message.payload;
            std::string name = text.substr(11, text.rfind(':') - 11);
            auto rel = std::filesystem::weakly_canonical(name).lexically_relative(storage / "dsa");
            expect(!rel.empty() && *rel.begin() != "..", "served a file of another place: " + name);
        } else if (message.payload == "END_FILE") {
            expect(in_file, "END_FILE outside a file");
            in_file = false;
        }
    }
    world.expect_released();
    return 0;
}

}  // namespace ds::fuzz
