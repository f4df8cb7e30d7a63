// Eight users push at once: eight `ds push` runs of 200 small files each, one dataset per
// workspace, against one ds-platform. Every file must arrive byte for byte, every push must
// end well, and the platform's memory must stay bounded. Wall time and the platform's peak
// memory are printed for the record, not judged.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "e2e/workspace_seed.h"
#include "support/process_status.h"
#include "support/text_files.h"
#include "util/md5.h"

namespace ds::test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

using util::Json;

constexpr int kPushes = 8;
constexpr int kFiles = 200;

std::string dataset_name(int i) { return "norvane_phy_load" + std::to_string(i); }

// Distinct small contents, 1 to 4 KiB.
std::string file_bytes(int push, int file) {
    std::string out(1024 + static_cast<std::size_t>((push * 131 + file * 17) % 3072), '\0');
    unsigned x = static_cast<unsigned>(push * 100003 + file) * 2654435761u + 1;
    for (auto& c : out) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return out;
}

Json load_seed() {
    Json seed = PlatformFixture::default_seed();
    for (int i = 0; i < kPushes; ++i)
        seed["datasets"].push_back(
            workspace_dataset(dataset_name(i), std::to_string(9700001 + i), "NON_PUBLIC", {"v1.0.0"}));
    return seed;
}

TEST(PlatformPushLoad, EightConcurrentPushesOfTwoHundredFilesStoreEveryByte) {
    PlatformFixture platform{load_seed()};
    std::vector<fs::path> workspaces;
    for (int i = 0; i < kPushes; ++i) {
        std::string name = dataset_name(i);
        Json row = platform.query("SELECT info FROM datasets WHERE ds_name = ?1", Json::array({name}))[0];
        fs::path workspace = platform.work_dir() / name;
        write_text(workspace / ".ds_cache/ds_info", util::dump_json(Json::parse(row["info"].get<std::string>())));
        Json paths = Json::object();
        for (int f = 0; f < kFiles; ++f) {
            fs::path local = platform.root() / "src" / name / ("f" + std::to_string(f) + ".wav");
            write_text(local, file_bytes(i, f));
            paths[local.string()] = "load/f" + std::to_string(f) + ".wav";
        }
        Json line = {{"event", "raw_data_add"},
                     {"params", {{"paths", paths}, {"target_path", "/"}, {"force", false}, {"file_type", "audio"}}}};
        write_text(workspace / ".ds_cache/changes/v1.0.0/raw-data.jsonl-logic|00000000", util::json_line(line));
        workspaces.push_back(workspace);
    }

    std::vector<RunResult> results(kPushes);
    auto started = std::chrono::steady_clock::now();
    {
        std::vector<std::thread> runs;
        for (int i = 0; i < kPushes; ++i)
            runs.emplace_back([&, i] { results[i] = platform.run_ds({"push"}, {}, workspaces[i]); });
        for (auto& t : runs) t.join();
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    long long peak_kib = peak_memory_kib(find_process(DS_PLATFORM_BINARY, platform.data_dir().string()));
    std::cout << "[load] " << kPushes << " pushes x " << kFiles << " files: wall " << seconds
              << " s, ds-platform peak memory (VmHWM) " << peak_kib << " KiB" << std::endl;

    for (int i = 0; i < kPushes; ++i) {
        SCOPED_TRACE(dataset_name(i));
        EXPECT_EQ(results[i].status, 0) << results[i].out << results[i].err;
        EXPECT_NE(results[i].out.find("版本推送结束"), std::string::npos) << results[i].out;
        fs::path raws = platform.storage_root() / dataset_name(i) / "raws/load";
        int identical = 0;
        for (int f = 0; f < kFiles; ++f)
            identical += read_text(raws / ("f" + std::to_string(f) + ".wav")) == file_bytes(i, f) ? 1 : 0;
        EXPECT_EQ(identical, kFiles);
        Json rows = platform.query("SELECT COUNT(*) AS n FROM raw_data WHERE ds_id = ?1 AND version = 'TEMP_VERSION'",
                                   Json::array({std::to_string(9700001 + i)}));
        EXPECT_EQ(rows[0]["n"], kFiles);
    }
    EXPECT_TRUE(platform.query("SELECT 1 FROM partial_uploads").empty());
    // 1,600 files of at most 4 KiB: the platform holds none of them whole for long. Under
    // AddressSanitizer the freed-memory quarantine (256 MiB) and the shadow memory are most of the
    // peak, so the bound says nothing there.
    EXPECT_GT(peak_kib, 0);
    if (!kAddressSanitizer) {
        EXPECT_LT(peak_kib, 256 * 1024);
    }
}

}  // namespace
}  // namespace ds::test
