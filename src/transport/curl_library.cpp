#include "transport/curl_library.h"

#include <dlfcn.h>

#include <string>

#include "transport/http_client.h"

namespace ds::transport {
namespace {

// The run-time name of the library the headers describe (the package's soname).
constexpr const char* kSoname = "libcurl.so.4";

template <class F>
void resolve(void* handle, F& slot, const char* name) {
    slot = reinterpret_cast<F>(::dlsym(handle, name));
    if (!slot) throw TransportError(std::string("cannot load ") + kSoname + ": " + name + " is missing");
}

CurlLibrary load() {
    void* handle = ::dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        throw TransportError(std::string("cannot load ") + kSoname + (why ? std::string(": ") + why : ""));
    }
    CurlLibrary lib{};
    resolve(handle, lib.global_init, "curl_global_init");
    resolve(handle, lib.easy_init, "curl_easy_init");
    resolve(handle, lib.easy_setopt, "curl_easy_setopt");
    resolve(handle, lib.easy_perform, "curl_easy_perform");
    resolve(handle, lib.easy_getinfo, "curl_easy_getinfo");
    resolve(handle, lib.easy_cleanup, "curl_easy_cleanup");
    resolve(handle, lib.easy_strerror, "curl_easy_strerror");
    resolve(handle, lib.slist_append, "curl_slist_append");
    resolve(handle, lib.slist_free_all, "curl_slist_free_all");
    resolve(handle, lib.mime_init, "curl_mime_init");
    resolve(handle, lib.mime_addpart, "curl_mime_addpart");
    resolve(handle, lib.mime_name, "curl_mime_name");
    resolve(handle, lib.mime_filedata, "curl_mime_filedata");
    resolve(handle, lib.mime_filename, "curl_mime_filename");
    resolve(handle, lib.mime_free, "curl_mime_free");
    // Once, before any thread uses curl; the library stays loaded for the process's life.
    lib.global_init(CURL_GLOBAL_DEFAULT);
    return lib;
}

}  // namespace

const CurlLibrary& curl_library() {
    // A failed load throws out of the initialiser, so the next request tries again.
    static const CurlLibrary lib = load();
    return lib;
}

}  // namespace ds::transport
