/*
 * Passes text and file digests straight through to the shared MD5 helpers.
 */
#include "staging/raw_data_md5.h"

#include "util/md5.h"

namespace ds::staging {

int text_md5_number(std::string_view text) { return util::str_md5_number(text); }

std::string file_md5(const std::string& path) { return util::get_file_md5(path); }

}  // namespace ds::staging
