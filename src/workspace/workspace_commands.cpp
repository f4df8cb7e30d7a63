#include "workspace/workspace_commands.h"

namespace ds::workspace {

void add_workspace_commands(std::map<std::string, CommandHandler>&) {}

}  // namespace ds::workspace
