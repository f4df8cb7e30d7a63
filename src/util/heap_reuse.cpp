#include "util/heap_reuse.h"

#include <malloc.h>

namespace ds::util {

void keep_freed_memory_for_reuse() {
    // Setting the trim threshold switches off the allocator's own tuning of both thresholds, so
    // the mapping threshold is set to where that tuning would take it for 4 MiB transfer chunks.
    constexpr int kMapFrom = 16 << 20;
    constexpr int kGiveBackAbove = 32 << 20;
    ::mallopt(M_MMAP_THRESHOLD, kMapFrom);
    ::mallopt(M_TRIM_THRESHOLD, kGiveBackAbove);
}

}  // namespace ds::util
