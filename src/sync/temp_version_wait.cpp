#include "sync/temp_version_wait.h"

#include "core/console.h"

namespace ds::sync {

int wait_temp_version(const TempVersionWait& wait) {
    int polls = 0;
    while (wait.running()) {
        wait.pause();
        ++polls;
        if (wait.has_temp_version()) return polls;
        // After the first failed poll, then every fifth (every 15 seconds).
        if (polls % 5 == 1) print_log("等待云端生成临时版本&加载数据...");
        if (polls >= kTempVersionPolls) {
            error_log("数据库压力较大，生成临时版本较慢，请重试或者联系管理员.");
            return polls;
        }
    }
    return polls;
}

}  // namespace ds::sync
