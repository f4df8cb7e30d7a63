/*
 * Keeps the counters behind the upload progress lines and formats those lines. init_push_monitor
 * has to run before the first step of a push, since each print_push_progress adds to PUSHED_COUNT
 * and a push without the reset would continue from the previous count.
 */
#include "app/push_progress.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include "core/console.h"
#include "core/site_config.h"
#include "util/json_writer.h"
#include "util/uuid.h"

namespace ds {
namespace {

// (done / total × 100) rounded to two decimals, shortest form with a digit after the point.
std::string percent_text(long long done, long long total) {
    // Nothing to push counts as complete rather than dividing by zero.
    double value = total == 0 ? 100.0 : static_cast<double>(done) / static_cast<double>(total) * 100.0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", value);  // correctly rounded on the exact binary value
    // Going through a number again drops padding zeros: 1 of 8 prints as "12.50" and comes back as
    // 12.5.
    return util::format_double(std::strtod(buf, nullptr));
}

}  // namespace

std::string get_request_id() { return util::uuid1_hex(); }

void init_push_monitor(long long total_count) {
    SiteConfig& config = site_config();
    config.PUSHED_COUNT = 0;
    config.PUSHED_FILE_SIZE = 0;
    config.PUSH_TOTAL_COUNT = total_count;
}

// Adding, updating and removing the same kind of data share one title.
void print_event_begin_log(const std::string& event) {
    static const std::map<std::string, std::string> titles{
        {SiteConfig::EVENT_RAW_DATA_ADD, "开始上传原始数据"},     {SiteConfig::EVENT_RAW_DATA_RM, "开始上传原始数据"},
        {SiteConfig::EVENT_EXTRA_DATA_ADD, "开始上传附加数据"},   {SiteConfig::EVENT_EXTRA_DATA_RM, "开始上传附加数据"},
        {SiteConfig::EVENT_RAW_ANN_ADD, "开始上传原始数据标注"},  {SiteConfig::EVENT_RAW_ANN_UPDATE, "开始上传原始数据标注"},
        {SiteConfig::EVENT_RAW_ANN_RM, "开始上传原始数据标注"},   {SiteConfig::EVENT_DS_ANN_ADD, "开始上传集合标注"},
        {SiteConfig::EVENT_DS_ANN_UPDATE, "开始上传集合标注"},    {SiteConfig::EVENT_DS_ANN_RM, "开始上传集合标注"},
    };
    auto it = titles.find(event);
    if (it != titles.end()) print_format_log(it->second);
}

// The percent includes the current step: pushed 0, step 1 and total 3 give "(0+1)/3=33.33%".
std::string push_progress_text(long long pushed, long long step, long long total) {
    return "进度:[(" + std::to_string(pushed) + "+" + std::to_string(step) + ")/" + std::to_string(total) + "=" +
           percent_text(pushed + step, total) + "%]";
}

void print_push_progress(long long step_count) {
    SiteConfig& config = site_config();
    // Printed before the count is raised, because the text adds step_count itself; the other order
    // would count the step twice.
    print_log(push_progress_text(config.PUSHED_COUNT, step_count, config.PUSH_TOTAL_COUNT));
    config.PUSHED_COUNT += step_count;
}

}  // namespace ds
