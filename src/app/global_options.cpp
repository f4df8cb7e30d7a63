#include "app/global_options.h"

#include "app/process_count.h"
#include "core/console.h"
#include "core/debug.h"
#include "core/site_config.h"
#include "service/environment.h"

namespace ds {

void apply_global_options(const cli::ParsedArgs& parsed) {
    if (parsed.flag("debug")) {
        // Printed only when debug output was already on before this run.
        debug_log("开启debug日志");
        set_debug();
    }
    if (auto pc = parsed.str("pc"); pc && !pc->empty()) site_config().PC = parse_process_count(*pc);
    if (auto idc = parsed.str("target_idc")) {
        site_config().IDC = *idc;
    } else {
        site_config().IDC = service::getenv("DS_IDC");
    }
}

}  // namespace ds
