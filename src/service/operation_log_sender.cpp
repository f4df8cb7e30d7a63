/*
 * Posts one operation record as JSON through the shared retry frame, then logs whether the reply's
 * code was 0; in the external edition nothing is sent.
 */
#include "service/operation_log_sender.h"

#include "core/console.h"
#include "core/site_config.h"
#include "service/environment.h"
#include "service/request_frame.h"

namespace ds::service {

void send_operation_log(const util::Json& record) noexcept {
    try {
        if (is_external()) return;
        RequestOptions options;
        options.headers = get_header();
        options.body = request_body(record);
        const std::string url = site_config().HTTP_ADDRESS_MANAGEMENT.value_or("") + "/operate/log";
        util::Json reply = parse_reply(request_with_retry("POST", url, options).body);
        if (reply_ok(reply)) debug_log("操作日志成功发送到management服务");
        else warn_log("发送操作日志到management服务失败: " + reply_message(reply));
    } catch (const std::exception& e) {
        // Building or writing the warning can itself throw, and an exception leaving a noexcept
        // function would end the process.
        try {
            warn_log(std::string("发送操作日志到management服务时发生异常: ") + e.what());
        } catch (...) {}
    } catch (...) {}
}

}  // namespace ds::service
