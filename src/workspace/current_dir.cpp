/*
 * Resolves the working directory once and keeps it in the shared settings record, with retries for
 * a directory that is briefly unavailable.
 */
#include "workspace/current_dir.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/console.h"
#include "core/ds_error.h"
#include "core/site_config.h"

namespace ds::workspace {
namespace {
constexpr int kAttempts = 5;
}

std::string getcwd() {
    SiteConfig& config = site_config();
    // A cached value wins even if the process has changed directory since, which is why such code
    // has to clear CWD.
    if (config.CWD) return *config.CWD;
    std::string last_error;
    // Five attempts mean at most four waits, so a lasting failure is reported after about four
    // seconds.
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        std::error_code ec;
        std::filesystem::path cwd = std::filesystem::current_path(ec);
        if (!ec) {
            config.CWD = cwd.string();
            return *config.CWD;
        }
        last_error = ec.message();
        debug_log("获取cwd失败:" + last_error);
        // A directory being remounted can come back; the last failure does not wait.
        if (attempt < kAttempts) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    throw DsError("获取cwd失败,重试次数：" + std::to_string(kAttempts) + "，最终报错:" + last_error);
}

}  // namespace ds::workspace
