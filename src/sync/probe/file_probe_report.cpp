/*
 * Requests the checksum and the audio fields together, then writes the record followed by a
 * newline.
 */
#include "sync/probe/file_probe_report.h"

#include "core/console.h"
#include "sync/probe/file_attr.h"

namespace ds::sync {

void print_file_probe(const std::string& path) {
    write_console(util::dump_json(get_file_attr(path, true, true, "audio")) + "\n");
}

}  // namespace ds::sync
