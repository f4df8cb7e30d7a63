/*
 * Sends one HTTP request through libcurl on the calling thread and collects the whole reply body
 * in memory. Calls go through the table from curl_library(), so the first request also loads the
 * library. A failed setup option or transfer becomes a TransportError, while an HTTP status such
 * as 404 comes back in the response for the caller to judge.
 */
#include "transport/http_client.h"

#include <algorithm>
#include <memory>

#include "transport/curl_library.h"

namespace ds::transport {
namespace {

// curl may call this several times per reply, hence the append. Returning anything but the number
// of bytes received would make curl abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// These deleters let unique_ptr release curl objects on every path, including when check throws
// halfway through the setup.
struct EasyDeleter {
    void operator()(CURL* h) const { curl_library().easy_cleanup(h); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_library().slist_free_all(l); }
};
struct MimeDeleter {
    void operator()(curl_mime* m) const { curl_library().mime_free(m); }
};

void check(CURLcode code) {
    if (code != CURLE_OK) throw TransportError(curl_library().easy_strerror(code));
}

}  // namespace

HttpResponse http_send(const HttpRequest& request) {
    const CurlLibrary& curl = curl_library();
    std::unique_ptr<CURL, EasyDeleter> easy(curl.easy_init());
    if (!easy) throw TransportError("cannot create an HTTP handle");
    CURL* h = easy.get();

    // Starts empty, so after the transfer an empty first byte means curl left no detail and its
    // general text for the code is used.
    char error_text[CURL_ERROR_SIZE] = {0};
    HttpResponse response;
    check(curl.easy_setopt(h, CURLOPT_ERRORBUFFER, error_text));
    check(curl.easy_setopt(h, CURLOPT_URL, request.url.c_str()));
    // The frame has encoded the address once; curl must not rewrite dot segments.
    check(curl.easy_setopt(h, CURLOPT_PATH_AS_IS, 1L));
    // Keeps curl from using signals for time-outs, which matters when several threads send
    // requests.
    check(curl.easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
    check(curl.easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L));
    // The value 2 requires the certificate to match the host name.
    check(curl.easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L));
    check(curl.easy_setopt(h, CURLOPT_WRITEFUNCTION, collect));
    check(curl.easy_setopt(h, CURLOPT_WRITEDATA, &response.body));

    const long timeout_ms = static_cast<long>(request.timeout_seconds * 1000);
    // A total time-out limits the entire transfer; otherwise only connecting and stalling are
    // limited, so a long download can go on while data arrives.
    if (request.total_timeout) {
        check(curl.easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout_ms));
    } else {
        check(curl.easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms));
        // A read time-out: give up when nothing arrives for that long.
        check(curl.easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L));
        // This option takes whole seconds, and 0 would switch the check off: 2900 ms gives 2, and
        // 500 ms is raised to 1.
        check(curl.easy_setopt(h, CURLOPT_LOW_SPEED_TIME, std::max(1L, timeout_ms / 1000)));
    }

    curl_slist* raw_list = nullptr;
    for (const auto& [name, value] : request.headers) {
        // curl sends a header with an empty value only when written as "name;", since "name:"
        // removes the header.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        raw_list = curl.slist_append(raw_list, line.c_str());
    }
    const bool upload = request.method != "GET" && request.method != "HEAD";
    // An empty Expect header stops curl from waiting for a 100 Continue before it sends the body.
    if (upload) raw_list = curl.slist_append(raw_list, "Expect:");
    // curl keeps the pointer without copying the list, so the owner must live until the transfer
    // ends.
    std::unique_ptr<curl_slist, ListDeleter> header_list(raw_list);
    check(curl.easy_setopt(h, CURLOPT_HTTPHEADER, raw_list));

    std::unique_ptr<curl_mime, MimeDeleter> mime;
    // A form file takes precedence: request.body is not sent with it.
    if (request.form_file) {
        mime.reset(curl.mime_init(h));
        curl_mimepart* part = curl.mime_addpart(mime.get());
        check(curl.mime_name(part, request.form_file->field.c_str()));
        check(curl.mime_filedata(part, request.form_file->path.c_str()));
        check(curl.mime_filename(part, request.form_file->file_name.c_str()));
        check(curl.easy_setopt(h, CURLOPT_MIMEPOST, mime.get()));
    } else if (request.method == "POST") {
        // curl reads the body during perform: point at storage that outlives it.
        static const char empty_body[] = "";
        const char* data = request.body ? request.body->data() : empty_body;
        const size_t size = request.body ? request.body->size() : 0;
        check(curl.easy_setopt(h, CURLOPT_POST, 1L));
        // The explicit size lets a body contain zero bytes, as curl then does not measure it as a
        // C string.
        check(curl.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size)));
        check(curl.easy_setopt(h, CURLOPT_POSTFIELDS, data));
    }
    if (request.method != "GET" && request.method != "POST")
        check(curl.easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str()));

    CURLcode code = curl.easy_perform(h);
    if (code != CURLE_OK) throw TransportError(error_text[0] ? error_text : curl.easy_strerror(code));
    check(curl.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status));
    return response;
}

}  // namespace ds::transport
