/*
 * Reads a JSON-lines file into memory, one parsed value per line in file order.
 */
#include "sync/json_records.h"

#include <filesystem>
#include <fstream>

#include "core/ds_error.h"
#include "util/json_parse.h"

namespace ds::sync {

std::vector<util::Json> read_json_records(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) throw DsError("文件不存在:" + path);
    std::ifstream in(path, std::ios::binary);
    std::vector<util::Json> out;
    std::string line;
    while (std::getline(in, line)) {
        // The set includes "\r", so a blank line ending in CRLF is skipped instead of reaching the
        // parser.
        if (line.find_first_not_of(" \t\r\n") == std::string::npos) continue;
        out.push_back(util::parse_json(line));
    }
    return out;
}

}  // namespace ds::sync
