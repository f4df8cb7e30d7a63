#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/entry_run.h"
#include "app/operation_log.h"
#include "util/heap_reuse.h"

int main(int argc, char** argv) {
    // Above the 4 MiB transfer chunks; a few of them and many small frames are reused.
    ds::util::keep_freed_memory_for_reuse(16U << 20, 32U << 20);
    int status = ds::entry_run(argc, argv);
    // Operation records go out on detached threads; a short grace lets a quick command's
    // records arrive, and whatever is still in flight after it is dropped.
    ds::let_operation_logs_finish(std::chrono::milliseconds(300));
    std::fflush(nullptr);
    // End without running static destructors under the still-detached sender threads.
    std::_Exit(status);
}
