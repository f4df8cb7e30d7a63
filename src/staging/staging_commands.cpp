#include "staging/staging_commands.h"

#include "staging/change_commands.h"

namespace ds::staging {

void add_staging_commands(std::map<std::string, CommandHandler>& table) {
    table["add"] = [](const cli::ParsedArgs& args) { change_add(args); };
    table["update"] = change_update;
    table["rm"] = change_rm;
}

}  // namespace ds::staging
