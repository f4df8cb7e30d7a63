#include "util/heap_reuse.h"

#include <malloc.h>

namespace ds::util {

void keep_freed_memory_for_reuse() {
    // Setting the trim threshold switches off the allocator's own tuning of both thresholds, so
    // the mapping threshold is set above the 4 MiB transfer chunks, as that tuning would have done
    // after the first chunk was freed: chunks are reused, not mapped and faulted in each time.
    constexpr int kMapFrom = 16 << 20;
    constexpr int kGiveBackAbove = 32 << 20;
    ::mallopt(M_MMAP_THRESHOLD, kMapFrom);
    ::mallopt(M_TRIM_THRESHOLD, kGiveBackAbove);
}

}  // namespace ds::util
