/*
 * Supplies the fixed lookup tables, built on first use, and one settings record per thread. A
 * ScopedSiteConfig overwrites that record and puts the old one back when destroyed, even during an
 * exception.
 */
#include "core/site_config.h"

#include <thread>

namespace ds {

const std::map<std::string, std::string>& SiteConfig::DS_TYPE_MAP() {
    static const std::map<std::string, std::string> map{{"logic", "逻辑数据集"}, {"phy", "物理数据集"}};
    return map;
}

const std::map<std::string, std::vector<std::string>>& SiteConfig::FILE_ALLOW_FORMAT() {
    static const std::map<std::string, std::vector<std::string>> map{
        {"audio", {".ogg", ".mp3", ".wav", ".ark", ".flac", ".pcm", ".opus"}}};
    return map;
}

const std::map<std::string, int>& SiteConfig::MODE_MAX_COUNT() {
    static const std::map<std::string, int> map{{"MULTIPLE_REG", 20}, {"FUZZY", 100}, {"PREFIX", 20}, {"EXACT", 500}};
    return map;
}

int SiteConfig::default_process_count() {
    unsigned n = std::thread::hardware_concurrency();
    // The library may return 0 when the count is unknown.
    if (n == 0) n = 1;
    // Three tenths of the hardware threads, rounded up: 8 gives 33 / 10 = 3, and 1 still gives 1.
    return static_cast<int>((n * 3 + 9) / 10);
}

SiteConfig& site_config() {
    thread_local SiteConfig config;
    return config;
}

ScopedSiteConfig::ScopedSiteConfig(const SiteConfig& copy) : saved_(site_config()) { site_config() = copy; }

ScopedSiteConfig::~ScopedSiteConfig() { site_config() = saved_; }

}  // namespace ds
