/*
 * Keeps the debug switch in an environment variable and reports exceptions only while it is on.
 * The variable is read afresh at each call, so set_debug takes effect at once.
 */
#include "core/debug.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <typeinfo>

#include <cxxabi.h>

namespace ds {

bool is_debug() {
    const char* value = std::getenv("DS_IS_DEBUG");
    return value != nullptr && std::strcmp(value, "DEBUG") == 0;
}

void set_debug() { ::setenv("DS_IS_DEBUG", "DEBUG", 1); }

void print_custom_traceback(const std::exception& failure) {
    if (!is_debug()) return;
    int status = 0;
    const char* mangled = typeid(failure).name();
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string kind = (status == 0 && demangled) ? demangled : mangled;
    // The demangled name is allocated with malloc and already copied into kind; after a failure
    // the pointer is null, which free accepts.
    std::free(demangled);
    std::string out = "异常类型: " + kind + "\n异常信息: " + failure.what() + "\n堆栈信息:\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    std::string trace = std::string("  raised as ") + kind + ": " + failure.what() + "\n";
    std::fwrite(trace.data(), 1, trace.size(), stderr);
}

}  // namespace ds
