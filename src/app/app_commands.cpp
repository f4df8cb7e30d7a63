#include "app/app_commands.h"

#include "app/test_command_hooks.h"
#include "core/console.h"
#include "core/site_config.h"
#include "service/environment.h"
#include "service/identity.h"
#include "sync/probe/file_probe_report.h"
#include "util/json_writer.h"

namespace ds::app {
namespace {

util::Json optional_text(const std::optional<std::string>& value) {
    return value ? util::Json(*value) : util::Json(nullptr);
}

// The settings of the run, without secrets (the service credential and the setting
// cache, which may hold it, are left out).
util::Json settings_json(const SiteConfig& c) {
    util::Json out = util::Json::object();
    out["ORG"] = c.ORG;
    out["PC"] = c.PC;
    out["IDC"] = optional_text(c.IDC);
    out["ENV"] = optional_text(c.ENV);
    out["HTTP_ADDRESS_MANAGEMENT"] = optional_text(c.HTTP_ADDRESS_MANAGEMENT);
    out["HTTP_MAIN_IDC_ADDRESS_MANAGEMENT"] = optional_text(c.HTTP_MAIN_IDC_ADDRESS_MANAGEMENT);
    out["WS_ADDRESS_MANAGEMENT"] = optional_text(c.WS_ADDRESS_MANAGEMENT);
    out["WS_ADDRESS_MANAGEMENT_FILE_PUSH"] = c.WS_ADDRESS_MANAGEMENT_FILE_PUSH;
    out["HTTP_ADDRESS_SEARCH"] = optional_text(c.HTTP_ADDRESS_SEARCH);
    out["HTTP_ADDRESS_ACC"] = optional_text(c.HTTP_ADDRESS_ACC);
    out["USER_NAME"] = optional_text(c.USER_NAME);
    out["CWD"] = optional_text(c.CWD);
    return out;
}

// The self-test sends nothing: where finding the user takes a request (external
// edition, centre "st") only an already known name is shown.
std::string user_name_without_requests() {
    if (service::is_external() || site_config().IDC == "st") return site_config().USER_NAME.value_or("-");
    return service::get_username();
}

bool is_sample_file(const std::string& path) {
    return path.size() >= 6 && path.compare(path.size() - 6, 6, ".jsonl") == 0;
}

// The developer self-test: who am I, what are the settings, and optionally a file.
void run_test_command(const cli::ParsedArgs& args) {
    print_log("用户名：" + user_name_without_requests());
    print_log("配置：" + util::dump_json(settings_json(site_config()), {false, -1, false}));
    auto path = args.str("path");
    if (!path) return;
    if (is_sample_file(*path)) {
        time_sample_file_validation(*path);
    } else {
        sync::print_file_probe(*path);  // the record is the last line, for scripts
    }
}

}  // namespace

void add_app_commands(std::map<std::string, CommandHandler>& table) { table["test"] = run_test_command; }

}  // namespace ds::app
