#include "app/command_table.h"

#include <map>

#include "app/ds_error.h"

namespace ds {
namespace {

CommandHandler not_available(const std::string& name) {
    return [name](const cli::ParsedArgs&) { throw DsError("命令 " + name + " 尚未提供 (not available yet)"); };
}

// One row per handler name; subsystems fill their rows as their commands land.
const std::map<std::string, CommandHandler>& table() {
    static const std::map<std::string, CommandHandler> rows{};
    return rows;
}

}  // namespace

CommandHandler find_handler(const std::string& name) {
    auto it = table().find(name);
    if (it != table().end()) return it->second;
    return not_available(name);
}

}  // namespace ds
