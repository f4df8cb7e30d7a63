/*
 * Reads and writes the one-word file that turns the data-quality check on or off.
 */
#include "staging/quality_switch.h"

#include <fstream>

#include "core/ds_error.h"
#include "util/atomic_file.h"
#include "util/text_trim.h"

namespace ds::staging {

bool data_quality_switch_on(const std::filesystem::path& switch_path) {
    std::error_code ec;
    // A lookup error counts as a missing file and leaves the check on.
    if (!std::filesystem::exists(switch_path, ec)) return true;
    std::ifstream in(switch_path, std::ios::binary);
    if (!in) throw DsError("无法读取数据质检开关文件: " + switch_path.string());
    std::string line;
    std::getline(in, line);
    // An empty file yields an empty line, which means off, unlike a missing file.
    return util::trim_view(line) == "on";
}

void write_data_quality_switch(const std::filesystem::path& switch_path, const std::string& value) {
    try {
        util::write_file_atomic(switch_path.string(), value);
    } catch (const std::runtime_error& e) {
        throw DsError("无法写入数据质检开关文件: " + switch_path.string() + " " + e.what());
    }
}

}  // namespace ds::staging
