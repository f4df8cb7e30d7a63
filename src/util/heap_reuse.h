#pragma once

namespace ds::util {

// Keeps freed heap memory for reuse instead of handing it back to the system at once. A transfer
// allocates and frees a frame's buffer per file; with the allocator's defaults the top of a
// thread's heap is given back and faulted in again for every few files.
void keep_freed_memory_for_reuse();

}  // namespace ds::util
