#pragma once
// libcurl, loaded the first time a request is sent. Most runs of ds (help, local staging
// commands) send none, and curl brings some thirty libraries of its own: loading them at
// every start cost more than all the rest of the start-up together.
#include <curl/curl.h>

namespace ds::transport {

struct CurlLibrary {
    CURLcode (*global_init)(long flags);
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL* handle, CURLoption option, ...);
    CURLcode (*easy_perform)(CURL* handle);
    CURLcode (*easy_getinfo)(CURL* handle, CURLINFO info, ...);
    void (*easy_cleanup)(CURL* handle);
    const char* (*easy_strerror)(CURLcode code);
    curl_slist* (*slist_append)(curl_slist* list, const char* text);
    void (*slist_free_all)(curl_slist* list);
    curl_mime* (*mime_init)(CURL* handle);
    curl_mimepart* (*mime_addpart)(curl_mime* mime);
    CURLcode (*mime_name)(curl_mimepart* part, const char* name);
    CURLcode (*mime_filedata)(curl_mimepart* part, const char* path);
    CURLcode (*mime_filename)(curl_mimepart* part, const char* name);
    void (*mime_free)(curl_mime* mime);
};

// The loaded library, initialised once; throws TransportError when it cannot be loaded.
const CurlLibrary& curl_library();

}  // namespace ds::transport
