#pragma once
#include <cstddef>

namespace ds::util {

// Keeps freed heap memory for reuse instead of handing it back to the system at once. A transfer
// allocates and frees a frame's buffer per file; with the allocator's defaults the top of a
// thread's heap is given back and faulted in again for every few files. Blocks from `map_from`
// bytes on get a mapping of their own; up to `give_back_above` bytes of free heap are kept.
// Setting these switches off the allocator's own tuning of both, so `map_from` has to lie above
// the program's transfer chunks, as that tuning would have put it once the first was freed.
void keep_freed_memory_for_reuse(std::size_t map_from, std::size_t give_back_above);

}  // namespace ds::util
