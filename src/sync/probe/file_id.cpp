/*
 * Hashes the three parts joined by bars, so equal inputs under one ORG give equal ids.
 */
#include "sync/probe/file_id.h"

#include "core/site_config.h"
#include "util/md5.h"

namespace ds::sync {

std::string get_file_id(const std::string& store_type, const std::string& md5) {
    return util::str_md5(site_config().ORG + "|" + store_type + "|" + md5);
}

}  // namespace ds::sync
