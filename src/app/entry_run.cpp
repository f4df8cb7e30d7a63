/*
 * Runs one command line from start to exit status. entry_run gives the run an operation id and
 * calls run_command, which checks logging, parses, applies the global options, records the start,
 * runs the handler and records the outcome. Exceptions end the run: ExitRequest carries its own
 * status, and anything else goes through fail, which records the failure under the same id and
 * gives 1.
 */
#include "app/entry_run.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/global_options.h"
#include "app/logging_setup.h"
#include "app/operation_log.h"
#include "cli/arg_parser.h"
#include "cli/grammar_select.h"
#include "cli/help_formatter.h"
#include "core/console.h"
#include "core/debug.h"
#include "core/ds_error.h"
#include "core/site_config.h"
#include "service/environment.h"
#include "util/program_dir.h"
#include "util/uuid.h"

namespace ds {
namespace {

// The grammar lives only for this call; the result holds its own copies of the handler name and
// values.
cli::ParsedArgs parse_with_active_grammar(const std::vector<std::string>& args) {
    auto grammar = cli::build_grammar(service::is_external());
    return cli::parse_command_line(*grammar, args, std::cout, std::cerr, cli::help_text_width());
}

void run_command(const std::string& operation_id, const std::string& command_text,
                 const std::vector<std::string>& args) {
    const std::filesystem::path dir = util::program_dir();
    // Comes before parsing, so a broken logging.json fails even a run that only asks for help.
    setup_logging(dir.empty() ? std::filesystem::current_path() : dir);
    cli::ParsedArgs parsed = parse_with_active_grammar(args);
    apply_global_options(parsed);
    service::set_env_by_idc();
    if (site_config().ENV == "test") print_log("请注意,当前脚本为测试环境");
    debug_log("处理进程数量：" + std::to_string(site_config().PC));
    record_operation_log(operation_id, command_text, kOperationRunning, local_time_text());
    if (parsed.handler.empty()) {
        // No command to run: show the help of the innermost command given.
        std::vector<std::string> with_help = args;
        // The added word reaches the innermost level: {"a"} becomes {"a", "-h"}, and level a
        // prints its help.
        with_help.push_back("-h");
        parse_with_active_grammar(with_help);
        throw ExitRequest(0);
    }
    find_handler(parsed.handler)(parsed);
    record_operation_log(operation_id, std::nullopt, kOperationSucceeded, std::nullopt, local_time_text(), "");
}

// failure is null when the thrown object was not a std::exception; then no traceback is printed.
int fail(const std::string& operation_id, const std::exception* failure, const std::string& text) {
    record_operation_log(operation_id, std::nullopt, kOperationFailed, std::nullopt, local_time_text(), text);
    if (failure) print_custom_traceback(*failure);
    error_log("命令执行失败,错误：[" + text + "]");
    return 1;
}

}  // namespace

int entry_run(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string command_text = argc > 0 ? argv[0] : "ds";
    for (const auto& a : args) command_text += " " + a;
    const std::string operation_id = util::uuid4_text();
    try {
        run_command(operation_id, command_text, args);
        return 0;
    } catch (const ExitRequest& e) {
        return e.status();
    } catch (const std::exception& e) {
        return fail(operation_id, &e, e.what());
    } catch (...) {
        return fail(operation_id, nullptr, "unknown error");
    }
}

}  // namespace ds
