#pragma once
// Shared pieces of the staging end-to-end tests: a platform seeded with a dataset made
// for staging, real WAV files made by sox, and a workspace whose stored record the
// client completes from the platform.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/platform_fixture.h"
#include "support/text_files.h"
#include "util/md5.h"

namespace ds::test::staging_e2e {

namespace fs = std::filesystem;
using util::Json;

inline const std::string kDsName = "norvane_phy_stage_e2e";
inline const std::string kDupMd5 = "ffffffffffffffffffffffffffffffff";

// A sine tone of the given length in seconds at 16 kHz, made by sox.
inline void make_wav(const fs::path& p, double seconds) {
    fs::create_directories(p.parent_path());
    std::string cmd =
        "sox -n -r 16000 -c 1 -b 16 '" + p.string() + "' synth " + std::to_string(seconds) + " sine 440 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// Audio inputs made before the platform starts, so the seed can name their digests.
struct AudioInputs {
    fs::path dir;
    AudioInputs() {
        dir = fs::temp_directory_path() / ("ds_stage_audio_" + std::to_string(::getpid()) + "_" +
                                           std::to_string(reinterpret_cast<uintptr_t>(this)));
        fs::create_directories(dir);
        make_wav(dir / "a.wav", 3.0);
        make_wav(dir / "b.wav", 1.0);
        make_wav(dir / "dup.wav", 1.0);
        make_wav(dir / "same.wav", 1.2);
        write_text(dir / "f.ark", "feature bytes");
    }
    ~AudioInputs() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string operator/(const std::string& name) const { return (dir / name).string(); }
};

// The demo seed plus one audio dataset whose formal version holds sample/t/dup.wav with
// other content and sample/same.wav with the same content as the local files.
inline Json staging_seed(const AudioInputs& audio) {
    Json seed = PlatformFixture::default_seed();
    Json ann = Json::parse(R"({"type": ["audio"], "audio": {"acoustic": {"sample_rate": 16000}}})");
    Json ds = {
        {"dsId", "2000001"},
        {"dsName", kDsName},
        {"dataType", "normal"},
        {"dsType", "phy"},
        {"fileType", Json::array({"audio"})},
        {"domain", "speech"},
        {"creator", PlatformFixture::login_name()},
        {"owner", PlatformFixture::login_name()},
        {"storeType", "store002"},
        {"accessibility", "NON_PUBLIC"},
        {"annotation", ann},
        {"versions", Json::array({{{"version", "v1.0.0"},
                                   {"creator", "alice"},
                                   {"createTime", "2026-01-10 08:00:00"},
                                   {"comment", "first"}}})},
        {"annotations", {{"v1.0.0", ann}}},
        {"rawData",
         {{"v1.0.0",
           Json::array(
               {{{"name", "sample/t/dup.wav"}, {"md5", kDupMd5}, {"size", 1}},
                {{"name", "sample/same.wav"}, {"md5", util::get_file_md5(audio.dir / "same.wav")}, {"size", 1}}})}}},
        {"sampleIds", Json::array()}};
    seed["datasets"].push_back(ds);
    return seed;
}

// A workspace below the fixture's work directory whose stored record only names the
// dataset; the client fetches the full record on first use.
inline fs::path make_workspace(const PlatformFixture& p, const std::string& ds_name, const std::string& ds_type) {
    fs::path ws = p.work_dir() / ds_name;
    write_text(ws / ".ds_cache/ds_info", R"({"dsName": ")" + ds_name + R"(", "dsType": ")" + ds_type + R"("})");
    fs::create_directories(ws / ".ds_cache/changes");
    return ws;
}

// Files of the staging directory whose names begin with prefix, sorted.
inline std::vector<fs::path> staged_files(const fs::path& staging, const std::string& prefix) {
    std::vector<fs::path> out;
    if (!fs::exists(staging)) return out;
    for (const auto& e : fs::directory_iterator(staging)) {
        if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    std::string line;
    while (std::getline(ss, line)) out.push_back(line + "\n");
    return out;
}

}  // namespace ds::test::staging_e2e
