/*
 * Builds a set of small audio files with shell commands and hands out paths into one shared
 * temporary directory. The first request in a process either finds a finished directory or runs
 * the recipes in a private one and renames it into place. A "done" file marks a complete set. The
 * byte writers at the end serve tests that make their files by hand.
 */
#include "unit/sync/audio_fixtures.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace ds::fixtures {
namespace {

struct Recipe {
    const char* name;
    const char* command;  // run in the fixture directory; writes `name`
};

// Frame counts are chosen so durations are exact: 8001/16000 s, 2001/8000 s, 22050/44100 s
// (176,400 data bytes of stereo float at 352,800 bytes per second), 12345/16000 s, and
// 0.5 s of Vorbis at 16 kHz and Opus at 48 kHz.
const std::vector<Recipe>& recipes() {
    // Order matters: vorbis.opus copies tone.ogg, and the cut files are the first bytes of
    // mono.wav, tone.flac and cbr.mp3, so those must be made earlier.
    static const std::vector<Recipe> list{
        {"mono.wav", "sox -V1 -r 16000 -c 1 -n -b 16 mono.wav synth 8001s sine 440"},
        {"stereo.wav", "sox -V1 -r 8000 -c 2 -n -b 16 stereo.wav synth 2001s sine 440"},
        {"float.wav", "sox -V1 -r 44100 -c 2 -n -e floating-point -b 32 float.wav synth 22050s sine 440"},
        {"extensible.wav",
         "ffmpeg -v error -y -f lavfi -i sine=f=440:r=44100 -ac 2 -t 0.5 -c:a pcm_f32le extensible.wav"},
        {"tone.flac", "sox -V1 -r 16000 -c 1 -n tone.flac synth 12345s sine 300"},
        {"cbr.mp3", "ffmpeg -v error -y -f lavfi -i sine=f=440:r=16000 -t 0.5 -c:a libmp3lame -b:a 32k cbr.mp3"},
        {"bare.mp3",
         "ffmpeg -v error -y -f lavfi -i sine=f=440:r=16000 -t 0.5 -c:a libmp3lame -b:a 32k -write_xing 0 "
         "bare.mp3"},
        {"vbr.mp3", "ffmpeg -v error -y -f lavfi -i sine=f=440:r=16000 -t 0.5 -c:a libmp3lame -q:a 5 vbr.mp3"},
        {"tone.ogg", "ffmpeg -v error -y -f lavfi -i sine=f=440:r=16000 -t 0.5 -c:a libvorbis tone.ogg"},
        {"tone.opus", "ffmpeg -v error -y -f lavfi -i sine=f=440:r=48000 -t 0.5 -c:a libopus tone.opus"},
        {"vorbis.opus", "cp tone.ogg vorbis.opus"},
        {"cut.wav", "head -c 30 mono.wav > cut.wav"},
        {"cut.flac", "head -c 20 tone.flac > cut.flac"},
        {"cut.mp3", "head -c 3 cbr.mp3 > cut.mp3"},
        {"empty.wav", ": > empty.wav"},
        {"empty.flac", ": > empty.flac"},
    };
    return list;
}

std::filesystem::path make_fixture_dir() {
    // Hashing names and commands gives an edited recipe a new directory instead of stale files;
    // the user id in the name keeps users apart.
    std::string key;
    for (const auto& r : recipes()) key += std::string(r.name) + '\n' + r.command + '\n';
    const auto base = std::filesystem::temp_directory_path();
    const auto dir = base / ("ds_audio_fixtures_" + std::to_string(::getuid()) + "_" +
                             std::to_string(std::hash<std::string>{}(key)));
    if (std::filesystem::exists(dir / "done")) return dir;

    // Build aside, then move into place: concurrent test processes never see half a set.
    const auto work = base / (dir.filename().string() + ".tmp" + std::to_string(::getpid()));
    // A dead process with the same pid may have left a half-built directory.
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    for (const auto& r : recipes()) {
        const std::string command = "cd '" + work.string() + "' && " + r.command;
        if (std::system(command.c_str()) != 0) throw std::runtime_error(std::string("cannot make ") + r.name);
    }
    // Written only after every command succeeded, so the marker arrives together with the full
    // set.
    write_bytes(work / "done", "");
    // Renaming onto a filled directory fails. That is no error as long as the check for "done"
    // below finds the other process's set.
    std::error_code ec;
    std::filesystem::rename(work, dir, ec);
    if (ec) std::filesystem::remove_all(work);  // another process won the race
    if (!std::filesystem::exists(dir / "done")) throw std::runtime_error("audio fixtures missing");
    return dir;
}

}  // namespace

const std::filesystem::path& audio_fixture_dir() {
    // Initialised once per process; if the build throws, the next call tries again.
    static const std::filesystem::path dir = make_fixture_dir();
    return dir;
}

std::string audio_fixture(const std::string& name) { return (audio_fixture_dir() / name).string(); }

void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string le16(unsigned value) { return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)}; }

// Low half first: 16000 is 0x3E80 and becomes the bytes 80 3E 00 00.
std::string le32(unsigned long value) { return le16(value & 0xFFFF) + le16((value >> 16) & 0xFFFF); }

}  // namespace ds::fixtures
