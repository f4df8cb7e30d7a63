#include "app/app_commands.h"

#include "sync/probe/file_probe_report.h"

namespace ds::app {

void add_app_commands(std::map<std::string, CommandHandler>& table) {
    // Developer self-test (only offered when DS_TEST is "1"): the probe record of --path.
    table["test"] = [](const cli::ParsedArgs& args) {
        if (auto path = args.str("path")) sync::print_file_probe(*path);
    };
}

}  // namespace ds::app
