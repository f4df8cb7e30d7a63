/*
 * Hands two process-wide limits to mallopt, which takes int, so both must fit one.
 */
#include "util/heap_reuse.h"

#include <malloc.h>

namespace ds::util {

void keep_freed_memory_for_reuse(std::size_t map_from, std::size_t give_back_above) {
    ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(map_from));
    ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(give_back_above));
}

}  // namespace ds::util
