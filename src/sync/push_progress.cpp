/*
 * Keeps the push counters in the settings and turns them into log lines. init_push_monitor must
 * run before the first print_progress of a step, because the total and the pushed count carry over
 * from the previous step otherwise.
 */
#include "sync/push_progress.h"

#include <cstdio>
#include <cstdlib>

#include "core/console.h"
#include "core/site_config.h"
#include "util/json_writer.h"

namespace ds::sync {

void init_push_monitor(long long total_count) {
    SiteConfig& config = site_config();
    config.PUSHED_COUNT = 0;
    config.PUSHED_FILE_SIZE = 0;
    config.PUSH_TOTAL_COUNT = total_count;
}

std::string progress_text(long long pushed, long long step, long long total) {
    // Stays at 100 when the total is zero, which also avoids the division.
    double percent = 100.0;
    if (total != 0) {
        // Correctly rounded to two decimals from the exact binary value, then shortest form.
        char buf[64];
        // With 1 pushed, a step of 1 and a total of 3, the text is 66.67.
        std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(pushed + step) / static_cast<double>(total) * 100.0);
        percent = std::strtod(buf, nullptr);
    }
    return "进度:[(" + std::to_string(pushed) + "+" + std::to_string(step) + ")/" + std::to_string(total) + "=" +
           util::format_double(percent) + "%]";
}

void print_progress(long long step) {
    SiteConfig& config = site_config();
    // Printed before the step is added, because the line shows the old count and the step
    // separately.
    print_log(progress_text(config.PUSHED_COUNT, step, config.PUSH_TOTAL_COUNT));
    config.PUSHED_COUNT += step;
}

// Add, update and remove events of one kind share a text; an unknown event gives no text.
std::optional<std::string> event_begin_text(const std::string& event) {
    if (event == "raw_data_add" || event == "raw_data_rm") return "开始上传原始数据";
    if (event == "extra_data_add" || event == "extra_data_rm") return "开始上传附加数据";
    if (event == "raw_ann_add" || event == "raw_ann_update" || event == "raw_ann_rm") return "开始上传原始数据标注";
    if (event == "ds_ann_add" || event == "ds_ann_update" || event == "ds_ann_rm") return "开始上传集合标注";
    return std::nullopt;
}

void print_event_begin_log(const std::string& event) {
    if (auto text = event_begin_text(event)) print_format_log(*text);
}

}  // namespace ds::sync
