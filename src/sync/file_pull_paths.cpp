/*
 * Maps a server path to a local one and reads the frame that announces a file. Both functions work
 * on the text alone, without touching the disk, and answer none instead of throwing when the input
 * does not fit.
 */
#include "sync/file_pull_paths.h"

#include <filesystem>

namespace ds::sync {

namespace fs = std::filesystem;

std::optional<std::string> get_download_file_name(const std::string& file_name, const std::string& ds_name,
                                                  const std::string& cwd) {
    if (ds_name.empty()) return std::nullopt;
    auto at = file_name.find(ds_name);
    if (at == std::string::npos) return std::nullopt;
    // Normalising comes before the checks: with the name "set", "set/a/../b" becomes "set/b" and
    // passes, while "set/../x" becomes "x" and is refused.
    fs::path tail = fs::path(file_name.substr(at)).lexically_normal();
    auto first = tail.begin();
    if (first == tail.end() || first->string() != ds_name) return std::nullopt;
    for (const auto& part : tail)
        if (part == "..") return std::nullopt;
    return (fs::path(cwd) / tail).string();
}

std::optional<StartFile> parse_start_file(const std::string& frame) {
    static const std::string kPrefix = "START_FILE:";
    if (frame.compare(0, kPrefix.size(), kPrefix) != 0) return std::nullopt;
    auto colon = frame.rfind(':');
    if (colon == std::string::npos || colon < kPrefix.size() || colon + 1 == frame.size()) return std::nullopt;
    std::string digits = frame.substr(colon + 1);
    // Eighteen digits always fit in a long long, so std::stoll cannot overflow.
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 18) return std::nullopt;
    return StartFile{frame.substr(kPrefix.size(), colon - kPrefix.size()), std::stoll(digits)};
}

}  // namespace ds::sync
