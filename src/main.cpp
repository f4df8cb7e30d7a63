#include <cstdio>
#include <cstdlib>

#include "app/entry_run.h"

int main(int argc, char** argv) {
    int status = ds::entry_run(argc, argv);
    // Operation-record threads are detached and never waited for: end without running
    // static destructors under them.
    std::fflush(nullptr);
    std::_Exit(status);
}
