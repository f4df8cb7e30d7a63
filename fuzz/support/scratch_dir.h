#pragma once
// The readers under test take paths, so a target writes its input to a file first.
// Each process gets one private directory, removed when the process ends.
#include <cstddef>
#include <cstdint>
#include <string>

namespace ds::fuzz {

// The private directory (created on first use).
const std::string& scratch_dir();

// Writes the bytes to scratch_dir()/name, replacing what was there, and returns the path.
std::string write_scratch_file(const std::string& name, const uint8_t* data, size_t size);

}  // namespace ds::fuzz
