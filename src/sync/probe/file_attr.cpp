/*
 * Builds the JSON record of one file from its stat size, its name and, on request, its content.
 * The size is read first, so a file that stat cannot reach fails before any hashing or audio
 * probing starts.
 */
#include "sync/probe/file_attr.h"

#include <sys/stat.h>
#include <cerrno>
#include <cstring>

#include "core/console.h"
#include "core/ds_error.h"
#include "sync/probe/audio_info.h"
#include "sync/probe/file_extension.h"
#include "util/md5.h"

namespace ds::sync {
namespace {

long long file_size(const std::string& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        // Copied at once, because building the message may call library code that changes errno.
        int err = errno;
        throw DsError("[Errno " + std::to_string(err) + "] " + std::strerror(err) + ": '" + file + "'");
    }
    return static_cast<long long>(st.st_size);
}

}  // namespace

util::Json get_file_attr(const std::string& file, bool get_md5, bool get_type_attr, const std::string& file_type) {
    util::Json attr = util::Json::object();
    attr["size"] = file_size(file);
    attr["format"] = get_file_extension(file);
    if (get_md5) {
        try {
            attr["md5"] = util::get_file_md5(file);
        } catch (const std::runtime_error& failure) {
            // Rethrown as DsError, so a failed hash reaches callers as the same type as a failed
            // stat.
            throw DsError(failure.what());
        }
        if (get_type_attr && file_type == "text") attr["word_count"] = 0;
    }
    if (get_type_attr && file_type == "audio") {
        try {
            // An audio failure is not fatal: the caller still gets the record with its size and
            // format.
            get_audio_info(file, attr);
        } catch (const std::exception&) {
            debug_log("属性获取异常,数据：" + util::dump_json(attr));
        }
    }
    return attr;
}

}  // namespace ds::sync
