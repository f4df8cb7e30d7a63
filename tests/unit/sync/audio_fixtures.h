#pragma once
// Tiny audio files made with sox and ffmpeg once per machine and generator version, shared
// by every test process (each test runs in its own process under ctest).
#include <filesystem>
#include <string>

namespace ds::fixtures {

// The directory holding the generated files (see audio_fixtures.cpp for their make-up).
const std::filesystem::path& audio_fixture_dir();

// The generated file of that name.
std::string audio_fixture(const std::string& name);

// Writes bytes to a file, replacing it.
void write_bytes(const std::filesystem::path& path, const std::string& bytes);

// Little-endian integers for hand-made headers.
std::string le16(unsigned value);
std::string le32(unsigned long value);

}  // namespace ds::fixtures
