// The libFuzzer entry of one target binary; DS_FUZZ_ENTRY names the target's function.
#include <cstddef>
#include <cstdint>

namespace ds::fuzz {
int DS_FUZZ_ENTRY(const uint8_t* data, size_t size);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return ds::fuzz::DS_FUZZ_ENTRY(data, size); }
