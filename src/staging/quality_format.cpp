/*
 * Compares a sample file's extension, without regard to ASCII case, with the formats configured
 * for its file type, and warns on a mismatch.
 */
#include "staging/quality_format.h"

#include <algorithm>

#include "core/console.h"
#include "core/site_config.h"
#include "sync/probe/file_extension.h"

namespace ds::staging {

bool check_file_format(const std::string& file_type, const std::string& local_file) {
    const auto& allow = SiteConfig::FILE_ALLOW_FORMAT();
    auto entry = allow.find(file_type);
    if (entry == allow.end()) return true;
    const std::string ext = sync::split_extension(local_file);
    std::string lower = ext;
    // Only A to Z are folded, independent of the locale: "WAV" is looked up as "wav", while ext
    // keeps its spelling for the warning.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    const auto& allowed = entry->second;
    if (std::find(allowed.begin(), allowed.end(), lower) != allowed.end()) return true;
    std::string joined;
    for (const auto& format : allowed) joined += (joined.empty() ? "" : " ") + format;
    warn_log("样本文件格式非法[" + ext + "],跳过样本. 允许的文件格式:" + joined + ",非法样本文件路径:" + local_file);
    return false;
}

}  // namespace ds::staging
